// XInput 2 raw keyboard and button events of the whole desktop.
#include "desktop/X11InputMonitor.h"

#include <QSocketNotifier>

// Xlib's macros (None, Bool, KeyPress, ...) collide with Qt's names: its headers come after Qt's.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

X11InputMonitor::X11InputMonitor(QObject* parent) : InputMonitor(parent) {}

X11InputMonitor::~X11InputMonitor() {
    delete notifier_;
    if (display_)
        XCloseDisplay(display_);
}

bool X11InputMonitor::start() {
    if (display_)
        return true;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    int event = 0;
    int error = 0;
    int major = 2;
    int minor = 2;
    if (!XQueryExtension(display, "XInputExtension", &xiOpcode_, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success || major < 2) {
        XCloseDisplay(display);
        return false;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    XIEventMask mask;
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = sizeof(bits);
    mask.mask = bits;
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XSync(display, False);
    display_ = display;
    notifier_ = new QSocketNotifier(ConnectionNumber(display), QSocketNotifier::Read);
    connect(notifier_, &QSocketNotifier::activated, this, &X11InputMonitor::readEvents);
    return true;
}

void X11InputMonitor::readEvents() {
    // Everything queued is read before any signal goes out: a receiver may run a nested event loop, which
    // must not find this connection half read. Nothing after the loop asks the server anything either: events
    // that arrive during a request are queued by Xlib with no word to the notifier, and would wait for the next
    // key or click. A key's symbol is looked up inside the loop (the first lookup fetches the keyboard map).
    std::vector<RawEvent> events;
    while (XPending(display_) > 0) {
        XEvent ev;
        XNextEvent(display_, &ev);
        XGenericEventCookie* cookie = &ev.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != xiOpcode_ || !XGetEventData(display_, cookie))
            continue;
        const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
        const auto detail = unsigned(raw->detail);
        switch (cookie->evtype) {
        case XI_RawKeyPress:
            events.push_back({Kind::KeyDown, detail, XkbKeycodeToKeysym(display_, KeyCode(detail), 0, 0)});
            break;
        case XI_RawKeyRelease:
            events.push_back({Kind::KeyUp, detail, XkbKeycodeToKeysym(display_, KeyCode(detail), 0, 0)});
            break;
        case XI_RawButtonPress:
            events.push_back({Kind::ButtonDown, detail});
            break;
        case XI_RawButtonRelease:
            events.push_back({Kind::ButtonUp, detail});
            break;
        default:
            break;
        }
        XFreeEventData(display_, cookie);
    }
    for (const RawEvent& event : events)
        handle(event);
}

void X11InputMonitor::handle(const RawEvent& event) {
    if (event.kind == Kind::ButtonDown || event.kind == Kind::ButtonUp) {
        // X reports every button, and each wheel step, as an event of its own: button 1 alone is the left one.
        if (event.detail == 1) {
            if (event.kind == Kind::ButtonDown)
                emit leftButtonPressed();
            else
                emit leftButtonReleased();
        }
        return;
    }
    const KeySym sym = event.sym;
    const bool isCtrl = sym == XK_Control_L || sym == XK_Control_R;
    if (event.kind == Kind::KeyDown) {
        if (isCtrl)
            ctrlKeysDown_.insert(event.detail);
        else
            pressedWithCtrl_.insert(event.detail, !ctrlKeysDown_.isEmpty());
        return;
    }
    if (isCtrl) {
        ctrlKeysDown_.remove(event.detail);
        return;
    }
    // Ctrl counts when it is held at the key's release or was held at its press: fingers (and XTEST) often
    // let go of Ctrl a moment before the key itself.
    const bool ctrl = !ctrlKeysDown_.isEmpty() || pressedWithCtrl_.take(event.detail);
    if (sym == XK_F1)
        emit keyReleased(GlobalKey::F1, ctrl);
    else if (sym == XK_F2)
        emit keyReleased(GlobalKey::F2, ctrl);
}
