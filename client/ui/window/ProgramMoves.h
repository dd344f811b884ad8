// The program's own moves of its window, told apart from the user's. The window system answers each move the
// program asks for with the place granted; on a busy machine that answer may come long after the move, and a
// late answer taken for the user's move docks a free window at the edge it stands near or counts a slid-out
// window as placed by the user. An answer counts as the program's while the program moved the window within the
// last kEchoMs, or when it brings the window to a place the program asked for within the last kAnsweredWithinMs
// (give or take a window manager's border); a move the window system never answers is forgotten after that.
#pragma once

#include <QPoint>

#include <deque>

class ProgramMoves {
  public:
    static constexpr qint64 kEchoMs = 300;
    static constexpr qint64 kAnsweredWithinMs = 3000;
    // How far a window manager may place a frame from where it was asked for.
    static constexpr int kBorder = 2;

    // The program moved the window, or showed it, at now (milliseconds on any steady clock).
    void moved(qint64 now);
    // The program asked for the window's outer top-left corner at place.
    void asked(const QPoint& place, qint64 now);
    // Whether a move or resize the window system reports at now, with the frame at place, answers the program.
    bool answers(const QPoint& place, qint64 now);
    // Whether at now any move the window system reports counts as the program's: its last move is that recent.
    bool echoing(qint64 now) const { return lastMove_ >= 0 && now - lastMove_ <= kEchoMs; }

  private:
    struct Asked {
        QPoint place;
        qint64 at;
    };
    void forget(qint64 now);

    qint64 lastMove_ = -1;
    std::deque<Asked> asked_;
};
