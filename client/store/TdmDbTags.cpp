// The tag table: built from the records' comma text, kept up to date as the edit buffer gains and loses
// tags and as records are deleted, and the tags that the record being edited could still take.
//
// (1) The first row counts the records without tags; every other row is one tag as the records spell it,
//     counted exactly (Work and work are two rows), in the order the tags first appear.
// (2) Within one record tags are compared without regard to case: a record carries Work or work, not both.
// (3) A count changes only for a tag that a record really gained or lost, under that record's spelling.
//     Counts change at once, before the record is saved; LoadTagsList builds them again from the file.
// (4) The first row counts the records of the file whose tags are empty. LoadTagsList counts them; after that
//     the count moves by one as such a record is saved, gains or loses its tags in a save, or is deleted, so
//     no single change reads the whole table again.
#include "TdmDb.h"

#include "CommaText.h"
#include "ControlTrim.h"

#include <QHash>

using mirrel::MemRow;
using mirrel::MemTable;

namespace {

qsizetype indexOfTag(const QStringList& tags, const QString& tag) {
    for (qsizetype i = 0; i < tags.size(); ++i)
        if (QString::compare(tags[i], tag, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The visible index of the row for tag (exact); -1 when there is none.
int tagRow(const MemTable& tags, const QString& tag) {
    const int field = tags.fieldIndex(u"tag");
    for (int i = 0; i < tags.recordCount(); ++i)
        if (tags.row(i).text(field) == tag)
            return i;
    return -1;
}

} // namespace

void TdmDb::SetUiText(const QString& no_tagstr, const QString& conflict_str) {
    m_NoTagsUiText = no_tagstr;
    m_ConflictUiText = conflict_str;
}

void TdmDb::LoadTagsList() {
    std::vector<std::vector<QVariant>> rows = tagRows();
    ClientDataSetTags_.disableControls();
    ClientDataSetTags_.loadRows(std::move(rows));
    ClientDataSetTags_.enableControls();
}

std::vector<std::vector<QVariant>> TdmDb::tagRows() {
    const qint64 untagged = CountUntaggedRecords();
    std::vector<std::vector<QVariant>> rows{{QString(), m_NoTagsUiText, untagged}};
    QHash<QString, std::size_t> rowOfTag;
    mirrel::SqlStatement query = connection_.prepare(QStringLiteral("SELECT tags FROM records WHERE LENGTH(tags)>0 ;"));
    while (query.step()) {
        for (const QString& tag : mirrel::splitCommaText(mirrel::trimTrailingControl(query.text(0)))) {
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

void TdmDb::takeFromTagCounts(const QHash<QString, qint64>& lost, qint64 untagged) {
    if (lost.isEmpty() && untagged == 0)
        return;
    const int tagField = ClientDataSetTags_.fieldIndex(u"tag");
    const int name = ClientDataSetTags_.fieldIndex(u"name");
    const int number = ClientDataSetTags_.fieldIndex(u"number");
    std::vector<std::vector<QVariant>> rows;
    rows.reserve(std::size_t(ClientDataSetTags_.recordCount()));
    for (int i = 0; i < ClientDataSetTags_.recordCount(); ++i) {
        const MemRow row = ClientDataSetTags_.row(i);
        const QString tag = row.text(tagField);
        const qint64 left = row.integer(number) - (tag.isEmpty() ? untagged : lost.value(tag));
        // The row of the records without tags stays at 0; a tag no record carries goes.
        if (left > 0 || tag.isEmpty())
            rows.push_back({tag, row.text(name), std::max<qint64>(left, 0)});
    }
    ClientDataSetTags_.disableControls();
    ClientDataSetTags_.loadRows(std::move(rows));
    ClientDataSetTags_.enableControls();
}

void TdmDb::IncTagCount(const QString& tag) {
    if (tag.isEmpty())
        return;
    const int at = tagRow(ClientDataSetTags_, tag);
    const qint64 number = at >= 0 ? ClientDataSetTags_.row(at).integer(u"number") + 1 : 1;
    ClientDataSetTags_.putRow(u"tag", tag, {tag, tag, number});
}

void TdmDb::DecTagCount(const QString& tag) {
    if (tag.isEmpty())
        return;
    const int at = tagRow(ClientDataSetTags_, tag);
    if (at < 0)
        return;
    const MemRow row = ClientDataSetTags_.row(at);
    const qint64 number = row.integer(u"number");
    if (number <= 1)
        ClientDataSetTags_.removeRow(u"tag", tag);
    else
        ClientDataSetTags_.putRow(u"tag", tag, {tag, row.text(u"name"), number - 1});
}

bool TdmDb::AddRecordTag(const QString& tag_str) {
    const QString tag = mirrel::trimControl(tag_str);
    if (tag.isEmpty())
        return false;
    QStringList tags = mirrel::splitCommaText(ClientDataSetRecord_.text(u"tags"));
    if (indexOfTag(tags, tag) >= 0)
        return false;
    tags.append(tag);
    // Refused whole rather than cut: a cut comma text would lose or change its last tag.
    const QString text = mirrel::joinCommaText(tags);
    if (text.size() > kTagsLimit)
        return false;
    ClientDataSetRecord_.edit();
    ClientDataSetRecord_.setValue(u"tags", text, mirrel::SizeLimit::Ignore);
    IncTagCount(tag);
    return true;
}

bool TdmDb::RemoveRecordTag(const QString& tag_str) {
    if (tag_str.isEmpty())
        return false;
    QStringList tags = mirrel::splitCommaText(ClientDataSetRecord_.text(u"tags"));
    const qsizetype at = indexOfTag(tags, tag_str);
    if (at < 0)
        return false;
    const QString removed = tags.takeAt(at);
    ClientDataSetRecord_.edit();
    // A text loaded longer than the limit stays whole; it only gets shorter here.
    ClientDataSetRecord_.setValue(u"tags", mirrel::joinCommaText(tags), mirrel::SizeLimit::Ignore);
    DecTagCount(removed);
    return true;
}

QString TdmDb::GetRecordAvailableTags() {
    const QStringList carried = mirrel::splitCommaText(ClientDataSetRecord_.text(u"tags"));
    const int field = ClientDataSetTags_.fieldIndex(u"tag");
    QStringList available;
    for (int i = 0; i < ClientDataSetTags_.recordCount(); ++i) {
        const QString tag = ClientDataSetTags_.row(i).text(field);
        if (!tag.isEmpty() && indexOfTag(carried, tag) < 0)
            available.append(tag);
    }
    return mirrel::joinCommaText(available);
}
