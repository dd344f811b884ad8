// Small things the window asks of the X11 desktop directly: whether an X server can be reached at all, keeping
// a window out of the taskbar and the pager, whether a pointer button is held, and the window manager iconifying
// a window.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QMargins>
#include <QWidget>

#include <functional>
#include <optional>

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

// Where the X server has the window's client area now, on the root window. A window manager moving the frame
// in a drag tells the window nothing until the drag ends, so Qt's geometry can lag far behind. Nothing off the
// xcb platform or for a window not created.
std::optional<QPoint> clientOnScreen(QWidget* window);

// The sides of the frame around the window as the window manager publishes them on it (_NET_FRAME_EXTENTS).
// Nothing before the manager has framed the window, from a manager that publishes no sides, or off the xcb
// platform.
std::optional<QMargins> publishedFrame(const QWidget* window);

// Whether the running window manager publishes the sides of the frames it builds. Its frame is finished only
// when it has published them: before, the window tree holds a frame half built, whose sides Qt measures wrong.
bool managerPublishesFrames();

// Hears the window manager minimising a window (its WM_STATE IconicState, with _NET_WM_STATE_HIDDEN where the
// manager knows that state). While hideInstead answers true, Qt never learns of it and iconified runs, later, in
// its place: Qt's own record of a minimised window maps the window again when it is cleared, even after the
// window was hidden, and then behind the back of its next show. Does nothing off the xcb platform.
class IconifyWatch final : public QAbstractNativeEventFilter {
  public:
    IconifyWatch(QWidget* window, std::function<bool()> hideInstead, std::function<void()> iconified);
    ~IconifyWatch() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    QWidget* window_;
    std::function<bool()> hideInstead_;
    std::function<void()> iconified_;
    unsigned long wmState_ = 0;
    unsigned long netWmState_ = 0;
    unsigned long hidden_ = 0;
};

} // namespace x11desktop
