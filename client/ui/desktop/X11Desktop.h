// Small things the window asks of the X11 desktop directly: whether an X server can be reached at all, keeping
// a window out of the taskbar and the pager, and whether a pointer button is held.
#pragma once

#include <QWidget>

namespace x11desktop {

// Whether an X server answers on DISPLAY.
bool displayReachable();

// Adds _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER to the window's state list. The window manager
// reads the list when the window is mapped and drops it when the window is withdrawn, so this is called before
// every map. Does nothing unless the program runs on the xcb platform.
void keepOutOfTaskbar(QWidget* window);

// Whether a pointer button (left, middle or right) is held down anywhere on the X display. False off the xcb
// platform.
bool pointerButtonHeld();

} // namespace x11desktop
