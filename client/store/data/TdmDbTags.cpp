// The record's tags in the edit buffer, counted in the tag table (TagTable.h) as they come and go, and the tags
// that the record being edited could still take.
#include "data/TdmDb.h"

#include "text/CommaText.h"
#include "text/ControlTrim.h"

using mirrel::TagTable;

void TdmDb::SetUiText(const QString& no_tagstr, const QString& conflict_str) {
    tags_.setTexts(no_tagstr, conflict_str);
}

void TdmDb::LoadTagsList() {
    tags_.load(connection_);
}

bool TdmDb::AddRecordTag(const QString& tag_str) {
    const QString tag = mirrel::trimControl(tag_str);
    if (tag.isEmpty())
        return false;
    QStringList tags = mirrel::splitCommaText(ClientDataSetRecord_.text(u"tags"));
    if (TagTable::indexOf(tags, tag) >= 0)
        return false;
    tags.append(tag);
    // Refused whole rather than cut: a cut comma text would lose or change its last tag.
    const QString text = mirrel::joinCommaText(tags);
    if (text.size() > kTagsLimit)
        return false;
    ClientDataSetRecord_.edit();
    ClientDataSetRecord_.setValue(u"tags", text, mirrel::SizeLimit::Ignore);
    tags_.increment(tag);
    return true;
}

bool TdmDb::RemoveRecordTag(const QString& tag_str) {
    if (tag_str.isEmpty())
        return false;
    QStringList tags = mirrel::splitCommaText(ClientDataSetRecord_.text(u"tags"));
    const qsizetype at = TagTable::indexOf(tags, tag_str);
    if (at < 0)
        return false;
    const QString removed = tags.takeAt(at);
    ClientDataSetRecord_.edit();
    // A text loaded longer than the limit stays whole; it only gets shorter here.
    ClientDataSetRecord_.setValue(u"tags", mirrel::joinCommaText(tags), mirrel::SizeLimit::Ignore);
    tags_.decrement(removed);
    return true;
}

QString TdmDb::GetRecordAvailableTags() {
    return tags_.availableBeside(ClientDataSetRecord_.text(u"tags"));
}
