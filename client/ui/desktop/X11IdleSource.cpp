// Idle time through XScreenSaverQueryInfo.
#include "desktop/X11IdleSource.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

// This is a connection of its own, apart from Qt's. With no display, hasExtension_ stays false and
// every query answers 0.
X11IdleSource::X11IdleSource() : display_(XOpenDisplay(nullptr)) {
    int event = 0;
    int error = 0;
    hasExtension_ = display_ && XScreenSaverQueryExtension(display_, &event, &error);
}

X11IdleSource::~X11IdleSource() {
    if (display_)
        XCloseDisplay(display_);
}

quint64 X11IdleSource::idleMilliseconds() const {
    if (!hasExtension_)
        return 0;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (!info)
        return 0;
    quint64 idle = 0;
    // A failed query leaves idle at 0, the same answer as having no extension.
    if (XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info))
        idle = info->idle;
    XFree(info);
    return idle;
}
