// Note databases for the sync and CSV tests: real encrypted files in a temporary folder, each with its data
// module open on it and a settable clock, with ways to put records straight into the file and to read back
// everything the file holds.
#pragma once

#include "FakeClock.h"
#include "data/TdmDb.h"
#include "table/RecordRow.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// A record as a test writes it, fields named as in the table. Every member has an initializer, so a test
// names only the fields it cares about.
struct RecordValues {
    qint64 sid = 0;
    qint64 synced = 0;
    qint64 created_at = 1700000000;
    qint64 visited_at = 0;
    qint64 favorited = 0;
    QString tags{};
    QString title{};
    QString url{};
    QString password_checksum{};
    QString password_tip{};
    QString url_account{};
    QString url_password{};
    QString doc{};
};

class NoteFile {
  public:
    NoteFile(const QString& path, const FakeClock& clock);

    // Writes a record into the file as another program would, then opens the file again so that the data
    // sets show it; its id.
    qint64 put(const RecordValues& values);
    // Several records in one go; their ids.
    std::vector<qint64> put(const std::vector<RecordValues>& all);
    // Runs statements on the file, then opens it again.
    void change(const QString& script);
    void reopen();

    // Every record, by id.
    std::vector<RecordRow> records();
    RecordRow record(qint64 id);
    qint64 scalar(const QString& sql);
    // Every row of every table of the file as text, for "nothing changed" checks.
    QString dump();
    // The client record key that the settings row's mask unwraps to.
    QString recordKey();
    mirrel::SqlDatabase& sql() { return db.FDConnectionData(); }

    // A record saved through the edit buffer, as the detail page saves one; its id.
    qint64 save(const QString& doc, const QString& password = QString(), const QString& url = QString());

    QString path;
    TdmDb db;
};

// Every visible row of a table, every field, as text: for "the list is what the file gives" checks.
inline QStringList shownRows(const mirrel::MemTable& table) {
    QStringList rows;
    for (int i = 0; i < table.recordCount(); ++i) {
        QStringList cells;
        for (int f = 0; f < table.fieldCount(); ++f)
            cells.append(table.row(i).value(f).toString());
        rows.append(cells.join(u'|'));
    }
    return rows;
}

class ExchangeTest : public ::testing::Test {
  protected:
    void SetUp() override;

    QString file(const QString& name) const { return dir.filePath(name); }
    // Another database in the same folder.
    std::unique_ptr<NoteFile> newNotes(const QString& name);

    QTemporaryDir dir;
    FakeClock clock;
    std::unique_ptr<NoteFile> notes;
};
