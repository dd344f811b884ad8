// The hands and eyes of the window tests on an X display: keys, pointer moves and clicks through XTEST
// (xdotool), as a user's would reach any window; window lookups and geometry (xdotool, xwininfo, xprop); and
// pictures of windows (read from the X server), some of them kept in the build folder for a person to look at.
// Everything runs on the display the test process names in DISPLAY, or on the one an environment names (a
// PrivateDisplay's).
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

struct _XDisplay;

class X11Driver {
  public:
    explicit X11Driver(QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());

    // Why this test process cannot drive its display (no display named, no xdotool); empty when it can.
    static QString missing();
    // The file a screenshot named name is kept in, in the build folder; the folder is made.
    static QString screenshotPath(const QString& name);

    const QProcessEnvironment& environment() const { return environment_; }

    // Runs a program on the display, input on its standard input, and answers what it printed (nothing when
    // it did not end within 10 seconds).
    QString run(const QString& program, const QStringList& args, const QByteArray& input = {}) const;
    QString xdotool(const QStringList& args) const;

    // The visible windows whose name matches the regular expression, of the process pid when it is not 0.
    QStringList visibleWindows(const QString& namePattern, qint64 pid = 0) const;
    // The first of them, or an empty text.
    QString visibleWindow(const QString& namePattern, qint64 pid = 0) const;
    QString windowName(const QString& window) const;
    // The window's place and size as xdotool reports them.
    QRect windowGeometry(const QString& window) const;
    QSize screenSize() const;
    void focus(const QString& window) const;
    // The tray icon of the program named name (its class) on the tray host's bar, or an empty rectangle.
    QRect trayIcon(const QString& name) const;

    // Asks the window manager to maximise the window or to make it normal again, as a taskbar or a pager does.
    void setMaximized(const QString& window, bool maximized) const;
    // Splits the X screen into RandR monitors of the given names and rectangles, the first the primary, as
    // xrandr sets them; every other monitor of those names goes. False when xrandr did not take them.
    bool setMonitors(const QList<QPair<QString, QRect>>& monitors, const QStringList& gone = {}) const;

    // Moves the pointer to at, in window's coordinates, or the screen's when window is empty.
    void pointer(const QPoint& at, const QString& window = QString()) const;
    // Moves the pointer there and clicks button.
    void click(const QPoint& at, const QString& window = QString(), int button = 1) const;
    void keys(const QString& keys) const;
    void type(const QString& text) const;

    // What the display shows of window ("root" for the whole screen), read straight from the X server: a
    // picture a busy machine still takes in milliseconds, so a short-lived state (a toast) is seen. A null
    // picture for a window that is not shown.
    QImage capture(const QString& window) const;
    // Keeps a picture of window in the build folder.
    void screenshot(const QString& window, const QString& name) const;

  private:
    QByteArray output(const QString& program, const QStringList& args, const QByteArray& input = {}) const;
    // A connection to the display, or null.
    _XDisplay* openDisplay() const;

    QProcessEnvironment environment_;
};
