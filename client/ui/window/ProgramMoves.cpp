/*
 * Records the program's moves and asked-for places with their times; asked() also counts as a
 * move, and answers() accepts a reported place first by a recent move, otherwise by matching any
 * request younger than kAnsweredWithinMs.
 */
#include "window/ProgramMoves.h"

#include <algorithm>
#include <cstdlib>

namespace {

// A slide asks for a place every 30 ms: this holds a few seconds of them.
constexpr std::size_t kMostAsked = 256;

} // namespace

void ProgramMoves::moved(qint64 now) {
    lastMove_ = now;
}

void ProgramMoves::asked(const QPoint& place, qint64 now) {
    moved(now);
    forget(now);
    if (asked_.size() == kMostAsked)
        asked_.pop_front();
    asked_.push_back({place, now});
}

bool ProgramMoves::answers(const QPoint& place, qint64 now) {
    if (echoing(now))
        return true;
    forget(now);
    // With (100,100) asked, a report at (102,99) matches, but one at (103,100) does not.
    return std::any_of(asked_.begin(), asked_.end(), [&](const Asked& a) {
        return std::abs(a.place.x() - place.x()) <= kBorder && std::abs(a.place.y() - place.y()) <= kBorder;
    });
}

void ProgramMoves::forget(qint64 now) {
    while (!asked_.empty() && now - asked_.front().at > kAnsweredWithinMs)
        asked_.pop_front();
}
