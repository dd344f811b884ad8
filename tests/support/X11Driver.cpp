// Keys, clicks, window lookups and pictures on an X display, through the X tools a user's session has.
#include "X11Driver.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <memory>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// The xdotool the build found, or when it found none the bare name, which QProcess looks up on the
// PATH of the environment it runs with.
QString xdotoolProgram() {
    const QString found = QString::fromLatin1(MIRREL_XDOTOOL);
    return found.isEmpty() ? QStringLiteral("xdotool") : found;
}

} // namespace

// Every program run and every display connection of this driver uses this environment, so a driver
// built from another display's environment works only there.
X11Driver::X11Driver(QProcessEnvironment environment) : environment_(std::move(environment)) {}

// Looks at this process's own DISPLAY and the build's xdotool, not at any driver's environment;
// the first lack found is the one reported.
QString X11Driver::missing() {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("no X display is named in DISPLAY");
    if (QString::fromLatin1(MIRREL_XDOTOOL).isEmpty())
        return QStringLiteral("xdotool is not installed");
    return QString();
}

// The folder is made on each call, so the first picture of a run finds it there.
QString X11Driver::screenshotPath(const QString& name) {
    QDir().mkpath(QStringLiteral(MIRREL_SCREENSHOT_DIR));
    return QStringLiteral(MIRREL_SCREENSHOT_DIR "/") + name;
}

QString X11Driver::run(const QString& program, const QStringList& args, const QByteArray& input) const {
    return QString::fromUtf8(output(program, args, input));
}

// A program that cannot start or outlives the 10 seconds answers the same empty bytes as one that
// printed nothing; the QProcess ends it when it goes out of scope. Closing the write channel lets
// a program that reads its input to the end see that end. Standard error is never read.
QByteArray X11Driver::output(const QString& program, const QStringList& args, const QByteArray& input) const {
    QProcess p;
    p.setProcessEnvironment(environment_);
    p.start(program, args);
    if (!input.isEmpty()) {
        p.write(input);
        p.closeWriteChannel();
    }
    if (!p.waitForFinished(10000))
        return QByteArray();
    return p.readAllStandardOutput();
}

QString X11Driver::xdotool(const QStringList& args) const {
    return run(xdotoolProgram(), args);
}

// With a pid, --all makes xdotool want both the pid and the name to match rather than either. Its
// answer is one window id per line, which the split and trim turn into a clean list.
QStringList X11Driver::visibleWindows(const QString& namePattern, qint64 pid) const {
    QStringList args{QStringLiteral("search"), QStringLiteral("--onlyvisible")};
    if (pid != 0)
        args << QStringLiteral("--all") << QStringLiteral("--pid") << QString::number(pid);
    args << QStringLiteral("--name") << namePattern;
    QStringList windows = xdotool(args).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& window : windows)
        window = window.trimmed();
    return windows;
}

// value(0) answers an empty text when no window matched.
QString X11Driver::visibleWindow(const QString& namePattern, qint64 pid) const {
    return visibleWindows(namePattern, pid).value(0);
}

// An empty window answers an empty name without running xdotool.
QString X11Driver::windowName(const QString& window) const {
    return window.isEmpty() ? QString() : xdotool({QStringLiteral("getwindowname"), window}).trimmed();
}

// Each key is looked for on its own in the --shell output; a key that is absent reads as 0. For
// "X=40 Y=100 WIDTH=400 HEIGHT=520" the answer is QRect(40, 100, 400, 520).
QRect X11Driver::windowGeometry(const QString& window) const {
    const QString shell = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    auto value = [&](const char* key) {
        const QRegularExpression re(QStringLiteral("%1=(-?\\d+)").arg(QLatin1String(key)));
        return re.match(shell).captured(1).toInt();
    };
    return QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
}

// Two fields, as in "1280 800", give the size; any other answer gives an invalid QSize.
QSize X11Driver::screenSize() const {
    const QStringList wh = xdotool({QStringLiteral("getdisplaygeometry")}).trimmed().split(QLatin1Char(' '));
    return wh.size() == 2 ? QSize(wh[0].toInt(), wh[1].toInt()) : QSize();
}

void X11Driver::focus(const QString& window) const {
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
}

// The name is escaped so its characters match literally, and it must stand as the window name and
// both parts of the class. Groups 1 and 2 are the size; \S* passes over the place in the parent;
// groups 3 and 4 are the place on the screen.
QRect X11Driver::trayIcon(const QString& name) const {
    // xwininfo's tree line of the icon: its name and class, its size and place in its parent, then on the screen.
    const QString quoted = QLatin1Char('"') + QRegularExpression::escape(name) + QLatin1Char('"');
    const QRegularExpression line(quoted + QStringLiteral(": \\(") + quoted + QLatin1Char(' ') + quoted +
                                  QStringLiteral("\\)\\s+(\\d+)x(\\d+)\\S*\\s+\\+(-?\\d+)\\+(-?\\d+)"));
    const QRegularExpressionMatch m =
        line.match(run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}));
    if (!m.hasMatch())
        return QRect();
    return QRect(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
}

// With a window, xdotool counts at from that window's corner.
void X11Driver::pointer(const QPoint& at, const QString& window) const {
    QStringList args{QStringLiteral("mousemove")};
    if (!window.isEmpty())
        args << QStringLiteral("--window") << window;
    xdotool(args << QString::number(at.x()) << QString::number(at.y()));
}

// The move and the click go in one xdotool run, so nothing runs between them.
void X11Driver::click(const QPoint& at, const QString& window, int button) const {
    // No --sync: xdotool waits for a motion that never comes when the pointer is already there.
    QStringList args{QStringLiteral("mousemove")};
    if (!window.isEmpty())
        args << QStringLiteral("--window") << window;
    xdotool(args << QString::number(at.x()) << QString::number(at.y()) << QStringLiteral("click")
                 << QString::number(button));
}

// An EWMH state request sent to the root window; only a window manager listening there acts on it.
// The id is read with base 0, so decimal and 0x forms both work.
void X11Driver::setMaximized(const QString& window, bool maximized) const {
    const std::unique_ptr<Display, int (*)(Display*)> connection(openDisplay(), XCloseDisplay);
    Display* d = connection.get();
    if (d == nullptr)
        return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(window.toULong(nullptr, 0));
    event.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = maximized ? 1 : 0; // _NET_WM_STATE_ADD or _REMOVE
    event.xclient.data.l[1] = long(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    event.xclient.data.l[2] = long(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    event.xclient.data.l[3] = 2; // from a pager, as the user's own wish
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // Sends the event before the connection closes at the end of the scope.
    XSync(d, False);
}

// Old monitors go first, so a name both gone and given ends up present. A 640x800 rectangle at
// (640, 0) becomes "640/169x800/211+640+0": 640*254/960 is 169 and 800*254/960 is 211 in integer
// division.
bool X11Driver::setMonitors(const QList<QPair<QString, QRect>>& monitors, const QStringList& gone) const {
    for (const QString& name : gone)
        run(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), name});
    // The first takes the screen's one output, which makes it the primary; the others have none.
    bool first = true;
    for (const auto& [name, r] : monitors) {
        // Sizes in millimetres at about 96 dots an inch.
        const QString geometry = QStringLiteral("%1/%2x%3/%4+%5+%6")
                                     .arg(r.width())
                                     .arg(r.width() * 254 / 960)
                                     .arg(r.height())
                                     .arg(r.height() * 254 / 960)
                                     .arg(r.x())
                                     .arg(r.y());
        run(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), name, geometry,
                                       first ? QStringLiteral("screen") : QStringLiteral("none")});
        first = false;
    }
    if (!monitors.isEmpty())
        run(QStringLiteral("xrandr"),
            {QStringLiteral("--output"), QStringLiteral("screen"), QStringLiteral("--primary")});
    // The check reads xrandr's own list: each name must appear with a space on each side, and each
    // gone name must not.
    const QString listed = run(QStringLiteral("xrandr"), {QStringLiteral("--listmonitors")});
    for (const auto& [name, r] : monitors) {
        if (!listed.contains(QStringLiteral(" %1 ").arg(name)))
            return false;
    }
    for (const QString& name : gone) {
        if (listed.contains(QStringLiteral(" %1 ").arg(name)))
            return false;
    }
    return true;
}

void X11Driver::keys(const QString& keys) const {
    xdotool({QStringLiteral("key"), keys});
}

// "--" ends xdotool's options so text that starts with a dash is typed; 10 ms pass between keys.
void X11Driver::type(const QString& text) const {
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), QStringLiteral("--"), text});
}

// "root" or a window id read with base 0; a bad id, a window the server no longer knows or one not
// viewable gives a null picture.
QImage X11Driver::capture(const QString& window) const {
    // A connection of its own for each picture: a display that ends with its test must not find one open.
    const std::unique_ptr<Display, int (*)(Display*)> connection(openDisplay(), XCloseDisplay);
    Display* d = connection.get();
    if (d == nullptr)
        return QImage();
    const Window root = DefaultRootWindow(d);
    bool ok = true;
    const Window w = window == QLatin1String("root") ? root : Window(window.toULong(&ok, 0));
    XWindowAttributes attributes;
    if (!ok || !XGetWindowAttributes(d, w, &attributes) || attributes.map_state != IsViewable)
        return QImage();
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(d, w, root, 0, 0, &x, &y, &child))
        return QImage();
    XWindowAttributes screen;
    XGetWindowAttributes(d, root, &screen);
    // The screen's picture of the window: what lies off the screen stays black.
    const QRect frame(x, y, attributes.width, attributes.height);
    const QRect shown = frame.intersected(QRect(0, 0, screen.width, screen.height));
    QImage picture(frame.size(), QImage::Format_RGB32);
    picture.fill(Qt::black);
    if (shown.isEmpty())
        return picture;
    XImage* image =
        XGetImage(d, root, shown.x(), shown.y(), unsigned(shown.width()), unsigned(shown.height()), AllPlanes, ZPixmap);
    if (image == nullptr)
        return QImage();
    for (int row = 0; row < shown.height(); ++row) {
        // The shown part lands at its offset in the frame: in that example, columns 390 to 399 of
        // each row.
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(shown.y() - frame.y() + row)) + (shown.x() - frame.x());
        for (int column = 0; column < shown.width(); ++column)
            line[column] = 0xff000000u | QRgb(XGetPixel(image, column, row) & 0xffffffu);
    }
    XDestroyImage(image);
    return picture;
}

void X11Driver::screenshot(const QString& window, const QString& name) const {
    capture(window).save(screenshotPath(name));
}

// The handler is set for the whole process on every open, so any X error on any connection is
// ignored afterwards.
Display* X11Driver::openDisplay() const {
    // A lookup of a window that has just gone is no failure of the test's own.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const QByteArray name = environment_.value(QStringLiteral("DISPLAY")).toLocal8Bit();
    // An empty name hands Xlib null, which makes it use this process's own DISPLAY.
    return XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
}
