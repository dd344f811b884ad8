// The save of last resort when the X connection breaks. Qt's X11 platform ends the process with exit() once it
// finds its connection to the X server broken (the server died, a session ended without a session manager to
// ask the program first), from inside the event loop: no close event comes and exec() never returns. Two hooks
// run the program's save before that exit goes on: Xlib's IO error handler, which Xlib calls on a broken
// connection of any of the program's displays and which is put in front of Qt's own, and an exit handler for
// Qt's direct call of exit().
//
// (1) The save runs at most once, on the thread that armed it, and only while a LostDisplayGuard lives: the
//     guard is made once the window exists and goes before it does, so the save finds what it uses alive.
// (2) The save must not talk to the X server, wait for events or show anything: it writes the open record
//     and closes the store. Exit handlers run in the reverse order of their making: on the exit path a static
//     object first made after the guard is gone already, so the save touches only what the window's start
//     made (the window's widgets, the store, the codec library). OpenSSL, under the store's cipher, is set up
//     without an exit handler of its own before the guard's is made: first set up at a later database open, its
//     cleanup would run before the save.
#pragma once

#include <functional>

class LostDisplayGuard {
  public:
    explicit LostDisplayGuard(std::function<void()> save);
    ~LostDisplayGuard();

    LostDisplayGuard(const LostDisplayGuard&) = delete;
    LostDisplayGuard& operator=(const LostDisplayGuard&) = delete;

  private:
    std::function<void()> save_;
};
