// A window manager of the tests that builds each frame in two steps, as openbox does on a busy machine: it maps
// the window in the corner of a frame already of the finished size, tells the window it stands there, and only
// a while later moves it to its place inside the frame and publishes the frame's sides (_NET_FRAME_EXTENTS).
// Until then the window tree shows a frame with sides of 0 at the left and top. The frame's sides are those of
// openbox's: 1 at the left and right, a title bar of 20, 5 at the bottom. The program's moves are read with
// static gravity (the place asked is the window's, inside the frame), the only one Qt asks for.
//   mirrel_half_framing_manager [milliseconds the half-built frame lasts, default 600]
// Runs on DISPLAY until it is terminated; prints "ready" once it manages the screen.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sys/select.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

constexpr int kLeft = 1, kRight = 1, kTop = 20, kBottom = 5;

using Clock = std::chrono::steady_clock;

struct Framed {
    Window frame = 0;
    bool finished = false;
    Clock::time_point finishAt;
};

int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

bool otherManager = false;
int noteOtherManager(Display*, XErrorEvent*) {
    otherManager = true;
    return 0;
}

class Manager {
  public:
    Manager(Display* display, int halfBuiltMs)
        : d_(display), root_(DefaultRootWindow(display)), halfBuiltMs_(halfBuiltMs) {
        extents_ = XInternAtom(d_, "_NET_FRAME_EXTENTS", False);
        wmState_ = XInternAtom(d_, "WM_STATE", False);
    }

    void announce() {
        // The supporting-window check tells the tests a manager runs; the supported list names the frame's
        // sides.
        const Window check = XCreateSimpleWindow(d_, root_, -10, -10, 1, 1, 0, 0, 0);
        const Atom checkAtom = XInternAtom(d_, "_NET_SUPPORTING_WM_CHECK", False);
        XChangeProperty(d_, check, checkAtom, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&check), 1);
        const Atom supported[] = {extents_, checkAtom};
        XChangeProperty(d_, root_, XInternAtom(d_, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(supported), 2);
        XChangeProperty(d_, root_, checkAtom, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&check), 1);
        XSync(d_, False);
    }

    void run() {
        const int fd = ConnectionNumber(d_);
        for (;;) {
            while (XPending(d_)) {
                XEvent e;
                XNextEvent(d_, &e);
                handle(e);
            }
            finishDue();
            XFlush(d_);
            fd_set read;
            FD_ZERO(&read);
            FD_SET(fd, &read);
            timeval wait{0, 10000};
            select(fd + 1, &read, nullptr, nullptr, &wait);
        }
    }

  private:
    void handle(const XEvent& e) {
        switch (e.type) {
        case MapRequest:
            map(e.xmaprequest.window);
            break;
        case ConfigureRequest:
            configure(e.xconfigurerequest);
            break;
        case UnmapNotify:
            if (auto it = clients_.find(e.xunmap.window); it != clients_.end() && e.xunmap.event == it->second.frame) {
                XUnmapWindow(d_, it->second.frame);
                setWmState(e.xunmap.window, WithdrawnState);
            }
            break;
        case DestroyNotify:
            if (auto it = clients_.find(e.xdestroywindow.window); it != clients_.end()) {
                XDestroyWindow(d_, it->second.frame);
                clients_.erase(it);
            }
            break;
        default:
            break;
        }
    }

    void map(Window w) {
        auto it = clients_.find(w);
        if (it == clients_.end()) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(d_, w, &a))
                return;
            // The frame stands where the window asked to be, its sides around it; the window waits in its corner.
            Framed f;
            f.frame = XCreateSimpleWindow(d_, root_, a.x - kLeft, a.y - kTop, unsigned(a.width + kLeft + kRight),
                                          unsigned(a.height + kTop + kBottom), 0, 0, 0x808080);
            XSelectInput(d_, f.frame, SubstructureRedirectMask | SubstructureNotifyMask);
            XAddToSaveSet(d_, w);
            XReparentWindow(d_, w, f.frame, 0, 0);
            f.finishAt = Clock::now() + std::chrono::milliseconds(halfBuiltMs_);
            it = clients_.emplace(w, f).first;
        }
        XMapWindow(d_, w);
        XMapRaised(d_, it->second.frame);
        setWmState(w, NormalState);
        XSetInputFocus(d_, w, RevertToPointerRoot, CurrentTime);
        tellPlace(w, it->second);
    }

    void finishDue() {
        for (auto& [w, f] : clients_) {
            if (f.finished || Clock::now() < f.finishAt)
                continue;
            f.finished = true;
            XMoveWindow(d_, w, kLeft, kTop);
            const long sides[] = {kLeft, kRight, kTop, kBottom};
            XChangeProperty(d_, w, extents_, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(sides), 4);
            tellPlace(w, f);
        }
    }

    void configure(const XConfigureRequestEvent& r) {
        auto it = clients_.find(r.window);
        if (it == clients_.end()) {
            XWindowChanges c{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
            XConfigureWindow(d_, r.window, unsigned(r.value_mask), &c);
            return;
        }
        const Framed& f = it->second;
        XWindowAttributes frame, client;
        if (!XGetWindowAttributes(d_, f.frame, &frame) || !XGetWindowAttributes(d_, r.window, &client))
            return;
        // Static gravity: the place asked is the window's; the frame goes around it by the finished sides.
        int x = frame.x + kLeft, y = frame.y + kTop, width = client.width, height = client.height;
        if (r.value_mask & CWX)
            x = r.x;
        if (r.value_mask & CWY)
            y = r.y;
        if (r.value_mask & CWWidth)
            width = r.width;
        if (r.value_mask & CWHeight)
            height = r.height;
        XMoveResizeWindow(d_, f.frame, x - kLeft, y - kTop, unsigned(width + kLeft + kRight),
                          unsigned(height + kTop + kBottom));
        XResizeWindow(d_, r.window, unsigned(width), unsigned(height));
        tellPlace(r.window, f);
    }

    // The synthetic ConfigureNotify a window manager sends: where the window stands on the root window.
    void tellPlace(Window w, const Framed& f) {
        XWindowAttributes frame, client;
        if (!XGetWindowAttributes(d_, f.frame, &frame) || !XGetWindowAttributes(d_, w, &client))
            return;
        XEvent e{};
        e.xconfigure.type = ConfigureNotify;
        e.xconfigure.event = w;
        e.xconfigure.window = w;
        e.xconfigure.x = frame.x + client.x;
        e.xconfigure.y = frame.y + client.y;
        e.xconfigure.width = client.width;
        e.xconfigure.height = client.height;
        XSendEvent(d_, w, False, StructureNotifyMask, &e);
    }

    void setWmState(Window w, long state) {
        const long data[] = {state, None};
        XChangeProperty(d_, w, wmState_, wmState_, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(data),
                        2);
    }

    Display* d_;
    Window root_;
    int halfBuiltMs_;
    Atom extents_ = 0;
    Atom wmState_ = 0;
    std::map<Window, Framed> clients_;
};

} // namespace

int main(int argc, char** argv) {
    const int halfBuiltMs = argc > 1 ? std::atoi(argv[1]) : 600;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    XSetErrorHandler(noteOtherManager);
    XSelectInput(display, DefaultRootWindow(display), SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(display, False);
    if (otherManager) {
        std::fprintf(stderr, "another window manager runs\n");
        return 1;
    }
    // Windows go away at any time: a request on one that has is no reason to stop.
    XSetErrorHandler(ignoreErrors);
    Manager manager(display, halfBuiltMs);
    manager.announce();
    std::printf("ready\n");
    std::fflush(stdout);
    manager.run();
}
