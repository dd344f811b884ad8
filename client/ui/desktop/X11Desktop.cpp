// The X11 desktop helpers.
#include "desktop/X11Desktop.h"

#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xcb/xproto.h>

namespace x11desktop {

namespace {

Display* qtDisplay() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

// The ICCCM state of a window: IconicState, NormalState, or WithdrawnState when it has none.
long wmState(Display* display, ::Window window, Atom wmState) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long state = WithdrawnState;
    if (XGetWindowProperty(display, window, wmState, 0, 2, False, wmState, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        if (format == 32 && count > 0)
            state = reinterpret_cast<const long*>(data)[0];
        XFree(data);
    }
    return state;
}

// Whether the atom is in the list held by the window's property.
bool hasAtom(Display* display, ::Window window, Atom property, Atom atom) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        if (format == 32) {
            const auto* atoms = reinterpret_cast<const Atom*>(data);
            found = std::find(atoms, atoms + count, atom) != atoms + count;
        }
        XFree(data);
    }
    return found;
}

// Whether the running window manager names the atom among those it supports.
bool supports(Display* display, Atom atom) {
    return hasAtom(display, DefaultRootWindow(display), XInternAtom(display, "_NET_SUPPORTED", False), atom);
}

} // namespace

bool displayReachable() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XCloseDisplay(display);
    return true;
}

void keepOutOfTaskbar(QWidget* window) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return;
    const auto wid = ::Window(window->winId());
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom wanted[] = {XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False),
                           XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False)};
    // Keep what is there: Qt puts its own states (above, maximised, ...) into the same list before the map.
    std::vector<Atom> atoms;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, wid, state, 0, 1024, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        if (format == 32) {
            const auto* existing = reinterpret_cast<const Atom*>(data);
            atoms.assign(existing, existing + count);
        }
        XFree(data);
    }
    for (Atom a : wanted) {
        if (std::find(atoms.begin(), atoms.end(), a) == atoms.end())
            atoms.push_back(a);
    }
    XChangeProperty(display, wid, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(atoms.data()),
                    int(atoms.size()));
    XFlush(display);
}

bool pointerButtonHeld() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return false;
    ::Window root = 0;
    ::Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned int mask = 0;
    // The mask is filled also when the pointer is on another screen of the display.
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY, &mask);
    return (mask & (Button1Mask | Button2Mask | Button3Mask)) != 0;
}

std::optional<QPoint> clientOnScreen(QWidget* window) {
    Display* display = qtDisplay();
    if (!display || !window->testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    int x = 0, y = 0;
    ::Window child = 0;
    if (!XTranslateCoordinates(display, ::Window(window->winId()), DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return std::nullopt;
    return QPoint(x, y);
}

std::optional<QMargins> publishedFrame(const QWidget* window) {
    Display* display = qtDisplay();
    if (!display || !window->testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<QMargins> sides;
    if (XGetWindowProperty(display, ::Window(window->winId()), XInternAtom(display, "_NET_FRAME_EXTENTS", False), 0, 4,
                           False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data) {
        // Left, right, top, bottom; Xlib hands 32-bit items over as longs. A side no screen could hold is no side.
        if (type == XA_CARDINAL && format == 32 && count == 4) {
            const auto* v = reinterpret_cast<const long*>(data);
            if (std::all_of(v, v + 4, [](long side) { return side >= 0 && side <= 0x7fff; }))
                sides = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
        }
        XFree(data);
    }
    return sides;
}

bool managerPublishesFrames() {
    Display* display = qtDisplay();
    return display && supports(display, XInternAtom(display, "_NET_FRAME_EXTENTS", False));
}

IconifyWatch::IconifyWatch(QWidget* window, std::function<bool()> hideInstead, std::function<void()> iconified)
    : window_(window), hideInstead_(std::move(hideInstead)), iconified_(std::move(iconified)) {
    if (Display* display = qtDisplay()) {
        wmState_ = XInternAtom(display, "WM_STATE", False);
        netWmState_ = XInternAtom(display, "_NET_WM_STATE", False);
        hidden_ = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

IconifyWatch::~IconifyWatch() {
    if (wmState_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool IconifyWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
    if ((notify->atom != wmState_ && notify->atom != netWmState_) || notify->state != XCB_PROPERTY_NEW_VALUE ||
        !window_->testAttribute(Qt::WA_WState_Created) || notify->window != window_->winId())
        return false;
    Display* display = qtDisplay();
    // Iconic alone is also a window on a workspace out of view: a minimised one is hidden as well, where the
    // manager knows that state. The two properties change one after the other, in either order.
    if (!display || wmState(display, notify->window, wmState_) != IconicState)
        return false;
    if (supports(display, hidden_) && !hasAtom(display, notify->window, netWmState_, hidden_))
        return false;
    if (!hideInstead_())
        return false;
    // The receiver hides the window: not from inside the event reader.
    QTimer::singleShot(0, window_, iconified_);
    return true;
}

} // namespace x11desktop
