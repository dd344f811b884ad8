// The desktop's idle time on X11, from the MIT-SCREEN-SAVER extension on a connection of our own. Without a
// server or the extension the idle time is 0, so the window never locks for want of input.
#pragma once

#include "desktop/IdleSource.h"

struct _XDisplay;

class X11IdleSource final : public IdleSource {
  public:
    X11IdleSource();
    ~X11IdleSource() override;
    X11IdleSource(const X11IdleSource&) = delete;
    X11IdleSource& operator=(const X11IdleSource&) = delete;

    bool isAvailable() const { return hasExtension_; }
    quint64 idleMilliseconds() const override;

  private:
    _XDisplay* display_ = nullptr;
    bool hasExtension_ = false;
};
