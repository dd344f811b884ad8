// The time since the last keyboard or mouse input anywhere on the user's desktop, from which the window
// decides to lock itself. The X11 implementation asks the screen-saver extension; the tests set the time.
#pragma once

#include <QtGlobal>

class IdleSource {
  public:
    virtual ~IdleSource() = default;

    // Milliseconds since the last input; 0 when the desktop cannot tell.
    virtual quint64 idleMilliseconds() const = 0;
};
