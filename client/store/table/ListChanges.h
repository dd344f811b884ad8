// What a piece of work changed in the records, for the record list and the tag counts to follow it without
// reading every record again: the ids whose rows leave the list, the ids read again once the work has
// committed, and how each tag's count changes.
#pragma once

#include "text/CommaText.h"
#include "text/ControlTrim.h"

#include <QHash>
#include <QString>

#include <unordered_set>
#include <vector>

namespace mirrel {

struct ListChanges {
    // Rows that leave the list: records deleted, and records read again.
    std::unordered_set<qint64> dropped;
    // Records read again from the file once the work has committed, in the order they were met.
    std::vector<qint64> reread;
    // Each tag's change of count, tags in the order they were first met; the change of the records without tags.
    QHash<QString, qint64> tagChange;
    std::vector<QString> tagsMet;
    qint64 untaggedChange = 0;
    // The changes could not be told record by record: the whole list is read again.
    bool whole = false;

    // Records that the list shows again as the file holds them after the work.
    void readAgain(qint64 id) {
        if (dropped.insert(id).second)
            reread.push_back(id);
    }
    // Counts a record's tags text (as stored) delta times, as the tag table counts them: an empty text is a
    // record without tags, a text of empty items is not.
    void countTags(const QString& tags, qint64 delta) {
        if (tags.isEmpty()) {
            untaggedChange += delta;
            return;
        }
        for (const QString& tag : splitCommaText(trimTrailingControl(tags))) {
            if (tag.isEmpty())
                continue;
            auto found = tagChange.find(tag);
            if (found == tagChange.end()) {
                tagsMet.push_back(tag);
                found = tagChange.insert(tag, 0);
            }
            *found += delta;
        }
    }
};

} // namespace mirrel
