// The tag table: one row for the records without tags, then one row per tag the records carry, with its count.
// Built from the records' comma texts and kept up to date as records gain and lose tags, are saved, deleted,
// imported or synced.
//
// (1) The first row counts the records without tags; every other row is one tag as the records spell it,
//     counted exactly (Work and work are two rows), in the order the tags first appear.
// (2) Within one record tags are compared without regard to case: a record carries Work or work, not both.
// (3) A count changes only for a tag that a record really gained or lost, under that record's spelling.
//     Counts change at once, before the record is saved; load() builds them again from the file.
// (4) The first row counts the records of the file whose tags are empty (a text of empty items, ",", is not
//     empty). load() counts them; after that the count moves by one as such a record is saved, gains or loses
//     its tags in a save, or is deleted, so no single change reads the whole table again.
// (5) A tag whose count falls to 0 leaves the table; the row of the records without tags stays, at 0 or more.
#pragma once

#include "table/ListChanges.h"
#include "table/MemTable.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace mirrel {

class SqlDatabase;

class TagTable {
  public:
    using Rows = std::vector<std::vector<QVariant>>;

    TagTable();
    TagTable(const TagTable&) = delete;
    TagTable& operator=(const TagTable&) = delete;

    MemTable& table() { return table_; }
    const MemTable& table() const { return table_; }
    // The name of the row of the records without tags, and the text a sync gives a record's conflicting copy.
    void setTexts(const QString& noTags, const QString& conflict);
    const QString& conflictText() const { return conflictText_; }

    // The index in tags of tag in any letter case (2); -1 when it is not there.
    static qsizetype indexOf(const QStringList& tags, const QString& tag);

    // The table's rows as db's records give them (1); reads only db.
    Rows rowsOf(SqlDatabase& db) const;
    // Builds the table from db.
    void load(SqlDatabase& db);
    // Puts rows in place of the table's rows in one step.
    void adopt(Rows rows);
    // The table's rows, copied for a piece of work to change apart.
    Rows rows() const;
    // rows, a copy of the table's, with the counts changed: a tag no record carries any more goes, a new one
    // joins at the end (5).
    Rows changed(Rows rows, const ListChanges& changes) const;

    // A record gained or lost tag (3).
    void increment(const QString& tag);
    void decrement(const QString& tag);
    // Takes the counts of the tags the records gone carried, and of the records without tags, off the table.
    void takeFrom(const QHash<QString, qint64>& lost, qint64 untagged);
    // Adds delta to the count of the records without tags (4).
    void changeUntagged(qint64 delta);
    // Comma text of the tags of the table that carried (a comma text) does not hold in any letter case.
    QString availableBeside(const QString& carried) const;

  private:
    MemTable table_{QStringLiteral("ClientDataSetTags")};
    QString noTagsText_;
    QString conflictText_;
};

} // namespace mirrel
