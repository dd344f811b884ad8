// The find's counting and stepping.
#include "recordview/DocFind.h"

#include <algorithm>

int DocFind::GetStrCounts(const QString& ASubStr, const QString& AStr) {
    if (ASubStr.isEmpty())
        return 0;
    int count = 0;
    qsizetype from = 0;
    // Stepping one character on, not the find text's length, counts overlaps: "aa" in "aaaa"
    // matches at 0, 1 and 2, so 3.
    while ((from = AStr.indexOf(ASubStr, from)) >= 0) {
        ++count;
        ++from;
    }
    return count;
}

DocFind::State DocFind::step(const QString& text, const QString& findText, State before, bool backward) {
    State s = before;
    s.total = GetStrCounts(findText, text);
    if (s.total == 0) {
        s.index = 0;
        return s;
    }
    // A single occurrence is selected in either direction, whatever the state before was.
    if (s.total == 1) {
        s.index = 1;
        s.pos = int(text.indexOf(findText));
        return s;
    }
    const int length = int(findText.size());
    if (!backward) {
        // An index of 0 or one already at the total wraps to the first hit; with total 3 and index
        // 3, a forward step gives index 1.
        if (s.index < 1 || s.index >= s.total) {
            s.index = 1;
            s.pos = int(text.indexOf(findText));
        } else {
            ++s.index;
            // With "aa" in "aaaa", index 1 at pos 0 searches from 2 and finds pos 2 as index 2;
            // the next step searches from 4 and gets -1 at index 3.
            s.pos = int(text.indexOf(findText, std::max<qsizetype>(0, qsizetype(s.pos) + length)));
        }
    } else {
        if (s.index <= 1 || s.index > s.total) {
            s.index = s.total;
            s.pos = int(text.lastIndexOf(findText));
        } else {
            --s.index;
            // The last occurrence whose last character lies at pos or before it.
            const qsizetype lastStart = qsizetype(s.pos) - length + 1;
            // With pos 2 and length 2, hits starting at 1 or before qualify, giving pos 1; a pos
            // below length - 1 gives -1.
            s.pos = lastStart < 0 ? -1 : int(text.lastIndexOf(findText, lastStart));
        }
    }
    return s;
}
