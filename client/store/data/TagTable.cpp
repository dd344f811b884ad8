// The tag table: its fields, reading it from the records, and the counts as records gain and lose tags.
#include "data/TagTable.h"

#include "sql/SqlDatabase.h"
#include "sql/SqlStatement.h"
#include "text/CommaText.h"
#include "text/ControlTrim.h"

#include <algorithm>

namespace mirrel {

namespace {

// The visible index of the row for tag (exact); -1 when there is none.
int tagRow(const MemTable& tags, const QString& tag) {
    // Compares tags exactly, unlike indexOf, because the table keeps "Work" and "work" as two rows
    // (1). The visible rows are scanned one by one.
    const int field = tags.fieldIndex(u"tag");
    for (int i = 0; i < tags.recordCount(); ++i)
        if (tags.row(i).text(field) == tag)
            return i;
    return -1;
}

} // namespace

TagTable::TagTable() {
    // A tag is kept whole, however long: counting a shortened tag would never match the records' own.
    table_.addField(QStringLiteral("tag"), FieldType::Text);
    // Fields go in as tag, name, number, and every Rows vector here follows that order: index 0 is
    // the tag and index 2 the count.
    table_.addField(QStringLiteral("name"), FieldType::Text);
    table_.addField(QStringLiteral("number"), FieldType::Integer);
    const int number = table_.fieldIndex(u"number");
    // The count in brackets, computed from the row and never stored: 12 shows as "(12)".
    table_.addCalculatedField(QStringLiteral("number_str"), FieldType::Text, [number](const MemRow& row) {
        return QVariant(QLatin1Char('(') + QString::number(row.integer(number)) + QLatin1Char(')'));
    });
    table_.open();
}

void TagTable::setTexts(const QString& noTags, const QString& conflict) {
    noTagsText_ = noTags;
    conflictText_ = conflict;
}

qsizetype TagTable::indexOf(const QStringList& tags, const QString& tag) {
    for (qsizetype i = 0; i < tags.size(); ++i)
        if (QString::compare(tags[i], tag, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TagTable::Rows TagTable::rowsOf(SqlDatabase& db) const {
    // Counted in SQL on the length of tags, so a record whose tags are "," counts as tagged even
    // though the loop below finds no tag in it (4).
    const qint64 untagged =
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM records WHERE LENGTH(tags) <1")).toLongLong();
    // Row 0 is always the untagged row, with an empty tag and noTagsText_ as its name.
    Rows rows{{QString(), noTagsText_, untagged}};
    // Maps each exact spelling to its row, so a repeat adds one in place. Example: records "a,b"
    // and "b" give the untagged row, then a:1 and b:2 in first-seen order.
    QHash<QString, std::size_t> rowOfTag;
    SqlStatement query = db.prepare(QStringLiteral("SELECT tags FROM records WHERE LENGTH(tags)>0 ;"));
    while (query.step()) {
        // Trailing control characters are cut before splitting, and empty items are skipped.
        for (const QString& tag : splitCommaText(trimTrailingControl(query.text(0)))) {
            if (tag.isEmpty())
                continue;
            const auto found = rowOfTag.constFind(tag);
            if (found != rowOfTag.cend()) {
                QVariant& number = rows[*found][2];
                number = number.toLongLong() + 1;
                continue;
            }
            rowOfTag.insert(tag, rows.size());
            rows.push_back({tag, tag, qint64(1)});
        }
    }
    return rows;
}

void TagTable::load(SqlDatabase& db) {
    adopt(rowsOf(db));
}

void TagTable::adopt(Rows rows) {
    // The rows are loaded with the table's controls disabled and enabled again after, so the
    // replacement reaches what is bound in one step.
    table_.disableControls();
    table_.loadRows(std::move(rows));
    table_.enableControls();
}

TagTable::Rows TagTable::rows() const {
    Rows rows;
    rows.reserve(std::size_t(table_.recordCount()));
    for (int i = 0; i < table_.recordCount(); ++i) {
        const MemRow row = table_.row(i);
        // Only the stored fields are copied; number_str is computed again when the rows are loaded
        // back.
        rows.push_back({row.value(u"tag"), row.value(u"name"), row.value(u"number")});
    }
    return rows;
}

TagTable::Rows TagTable::changed(Rows rows, const ListChanges& changes) const {
    // As rowsOf has them: the row of the records without tags first and always there, then each tag carried.
    const auto untagged = [](const std::vector<QVariant>& row) { return row[0].toString().isEmpty(); };
    // A copy without the untagged row gets one in front at 0, so the loop below always has it to
    // adjust.
    if (std::none_of(rows.begin(), rows.end(), untagged))
        rows.insert(rows.begin(), {QString(), noTagsText_, qint64(0)});
    QHash<QString, std::size_t> rowOfTag;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (untagged(rows[i]))
            rows[i][2] = std::max<qint64>(rows[i][2].toLongLong() + changes.untaggedChange, 0);
        else
            rowOfTag.insert(rows[i][0].toString(), i);
    }
    for (const QString& tag : changes.tagsMet) {
        // A tag missing from tagChange gives 0. A tag the table lacks joins only when its change
        // is positive.
        const qint64 change = changes.tagChange.value(tag);
        const auto found = rowOfTag.constFind(tag);
        if (found != rowOfTag.cend())
            rows[*found][2] = rows[*found][2].toLongLong() + change;
        else if (change > 0)
            rows.push_back({tag, tag, change});
    }
    // Tags at or below 0 go. The untagged row stays whatever its count (5).
    std::erase_if(rows, [&](const std::vector<QVariant>& row) { return !untagged(row) && row[2].toLongLong() <= 0; });
    return rows;
}

void TagTable::increment(const QString& tag) {
    if (tag.isEmpty())
        return;
    const int at = tagRow(table_, tag);
    // A tag without a row starts at 1. Otherwise the count goes up by one, and the row is written
    // back with the tag as its name.
    const qint64 number = at >= 0 ? table_.row(at).integer(u"number") + 1 : 1;
    table_.putRow(u"tag", tag, {tag, tag, number});
}

void TagTable::decrement(const QString& tag) {
    if (tag.isEmpty())
        return;
    const int at = tagRow(table_, tag);
    // A tag the table does not hold is ignored. A count of 1 removes the row; a higher count keeps
    // the row's name.
    if (at < 0)
        return;
    const MemRow row = table_.row(at);
    const qint64 number = row.integer(u"number");
    if (number <= 1)
        table_.removeRow(u"tag", tag);
    else
        table_.putRow(u"tag", tag, {tag, row.text(u"name"), number - 1});
}

void TagTable::takeFrom(const QHash<QString, qint64>& lost, qint64 untagged) {
    if (lost.isEmpty() && untagged == 0)
        return;
    const int tagField = table_.fieldIndex(u"tag");
    const int name = table_.fieldIndex(u"name");
    const int number = table_.fieldIndex(u"number");
    Rows rows;
    rows.reserve(std::size_t(table_.recordCount()));
    for (int i = 0; i < table_.recordCount(); ++i) {
        const MemRow row = table_.row(i);
        const QString tag = row.text(tagField);
        // The untagged row loses untagged and every other row loses its entry in lost, 0 when
        // absent. Example: b at 2 that lost 2 is left at 0 and dropped, while the untagged row is
        // kept, clamped at 0.
        const qint64 left = row.integer(number) - (tag.isEmpty() ? untagged : lost.value(tag));
        if (left > 0 || tag.isEmpty())
            rows.push_back({tag, row.text(name), std::max<qint64>(left, 0)});
    }
    adopt(std::move(rows));
}

// Finds the row with an empty tag and adds delta, with no clamp. When no such row exists, nothing
// changes.
void TagTable::changeUntagged(qint64 delta) {
    const int tag = table_.fieldIndex(u"tag");
    const int name = table_.fieldIndex(u"name");
    const int number = table_.fieldIndex(u"number");
    for (int i = 0; i < table_.recordCount(); ++i) {
        const MemRow row = table_.row(i);
        if (row.text(tag).isEmpty()) {
            table_.putRow(u"tag", QString(), {QString(), row.text(name), row.integer(number) + delta});
            return;
        }
    }
}

QString TagTable::availableBeside(const QString& carriedText) const {
    const QStringList carried = splitCommaText(carriedText);
    const int field = table_.fieldIndex(u"tag");
    QStringList available;
    for (int i = 0; i < table_.recordCount(); ++i) {
        const QString tag = table_.row(i).text(field);
        // Compared without regard to case, so carried "Work" also hides a row "work".
        if (!tag.isEmpty() && indexOf(carried, tag) < 0)
            available.append(tag);
    }
    return joinCommaText(available);
}

} // namespace mirrel
