// The find of the record editor as arithmetic on the text: counting the occurrences of the find text, and one
// step forward or backward from the current hit. The count includes overlapping occurrences, while a forward
// step moves past the whole current hit; so when occurrences overlap, a forward step can find no further hit
// before the counter reaches the total, and then nothing is selected for that step.
#pragma once

#include <QString>

class DocFind {
  public:
    // Where the find stands: the 1-based number of the current hit (0 for none), the number of occurrences,
    // and the 0-based position of the current hit in the text (negative when there is none).
    struct State {
        int index = 0;
        int total = 0;
        int pos = 0;

        bool operator==(const State&) const = default;
    };

    // The occurrences of ASubStr in AStr, overlapping ones included ("aa" occurs 3 times in "aaaa"); an empty
    // ASubStr occurs 0 times.
    static int GetStrCounts(const QString& ASubStr, const QString& AStr);

    // One step of the find of a non-empty findText in text, case-sensitive, from the state before. The hit to
    // select, when there is one, starts at the result's pos; nothing is selected when the total is 0 or pos
    // is negative.
    static State step(const QString& text, const QString& findText, State before, bool backward);
};
