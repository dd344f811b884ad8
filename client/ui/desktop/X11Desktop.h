// Small things the window asks of the X11 desktop directly: whether an X server can be reached at all, and
// keeping a window out of the taskbar and the pager.
#pragma once

#include <QWidget>

namespace x11desktop {

// Whether an X server answers on DISPLAY.
bool displayReachable();

// Adds _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER to the window's state list. The window manager
// reads the list when the window is mapped and drops it when the window is withdrawn, so this is called before
// every map. Does nothing unless the program runs on the xcb platform.
void keepOutOfTaskbar(QWidget* window);

} // namespace x11desktop
