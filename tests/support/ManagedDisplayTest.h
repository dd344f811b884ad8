// The fixture of the end-to-end tests that run the program on a display of the test's own, under a chosen window
// manager (or none), with a tray host and a screen of a chosen size: what a user sees of the window from outside,
// its outer frame, its states and whether it is mapped, read with the X tools (xwininfo, xprop).
#pragma once

#include "PrivateDisplay.h"
#include "ProgramTest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRect>
#include <QRegularExpression>
#include <QSize>
#include <QStandardPaths>
#include <QTest>

#include <functional>
#include <memory>
#include <string>

class ManagedDisplayTest : public ProgramTest {
  public:
    using Manager = PrivateDisplay::WindowManager;

    // The manager's name in a test's name.
    static std::string managerTitle(Manager manager) {
        switch (manager) {
        case Manager::Openbox:
            return "Openbox";
        case Manager::Fluxbox:
            return "Fluxbox";
        default:
            return "NoWindowManager";
        }
    }

  protected:
    // Starts the display; the test skips itself when a tool it needs is missing. A window manager or tray that
    // ends during its start on a busy machine gets a new display, twice; then the test fails.
    void startDisplay(Manager manager, QSize screen = {1280, 1024}) {
        manager_ = manager;
        for (int attempt = 0; attempt < 3; ++attempt) {
            display_ = std::make_unique<PrivateDisplay>(PrivateDisplay::Options{manager, true, screen});
            if (display_->isReady() || display_->error().endsWith(QLatin1String(" is not installed")))
                break;
        }
        if (display_->error().endsWith(QLatin1String(" is not installed")))
            GTEST_SKIP() << display_->error().toStdString();
        ASSERT_TRUE(display_->isReady()) << display_->error().toStdString();
        x_ = X11Driver(display_->environment());
        QDir().mkpath(dataFile(QString()));
    }

    // One X screen of 2304 by 1024 split into two RandR monitors: A of 1280 by 1024, the primary, and B of 1024 by
    // 768 at its right, their tops level. A's right edge is shared with B down to 768; below B no monitor shows
    // anything.
    static constexpr QSize kTwoMonitorScreen{2304, 1024};
    static inline const QRect kMonitorA{0, 0, 1280, 1024};
    static inline const QRect kMonitorB{1280, 0, 1024, 768};

    // Starts the display on that screen with monitors A and B; the test skips itself without xrandr.
    void startTwoMonitors(Manager manager) {
        if (QStandardPaths::findExecutable(QStringLiteral("xrandr")).isEmpty())
            GTEST_SKIP() << "xrandr is not installed";
        ASSERT_NO_FATAL_FAILURE(startDisplay(manager, kTwoMonitorScreen));
        if (!IsSkipped()) {
            ASSERT_NO_FATAL_FAILURE(showMonitorB(true));
        }
    }

    // Plugs monitor B in beside A, or takes it away.
    void showMonitorB(bool shown) const {
        const QList<QPair<QString, QRect>> a{{QStringLiteral("A"), kMonitorA}};
        ASSERT_TRUE(shown ? x_.setMonitors(a + QList<QPair<QString, QRect>>{{QStringLiteral("B"), kMonitorB}})
                          : x_.setMonitors(a, {QStringLiteral("B")}))
            << x_.run(QStringLiteral("xrandr"), {QStringLiteral("--listmonitors")}).toStdString();
    }

    void TearDown() override {
        program_.kill();
        display_.reset();
    }

    Manager manager() const { return manager_; }
    bool managed() const { return manager_ != Manager::None; }
    static int captured(const QString& text, const QString& pattern, int group = 1) {
        return QRegularExpression(pattern).match(text).captured(group).toInt();
    }

    QString xprop(const QString& window, const QString& property) const {
        return x_.run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, property});
    }

    // The window's outer bounds, the window manager's frame included (xdotool's geometry counts a frame twice).
    QRect frame() const {
        const QString info = x_.run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window_});
        const QString extents = xprop(window_, QStringLiteral("_NET_FRAME_EXTENTS"));
        const QString sides = QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)");
        const int left = captured(extents, sides, 1), right = captured(extents, sides, 2);
        const int top = captured(extents, sides, 3), bottom = captured(extents, sides, 4);
        return QRect(captured(info, QStringLiteral("Absolute upper-left X: +(-?\\d+)")) - left,
                     captured(info, QStringLiteral("Absolute upper-left Y: +(-?\\d+)")) - top,
                     captured(info, QStringLiteral("Width: (\\d+)")) + left + right,
                     captured(info, QStringLiteral("Height: (\\d+)")) + top + bottom);
    }

    // The height of the window manager's title bar, 0 without one.
    int titleBarHeight() const {
        return captured(xprop(window_, QStringLiteral("_NET_FRAME_EXTENTS")),
                        QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)"), 3);
    }

    bool waitFrame(const std::function<bool(const QRect&)>& done) const {
        return waitFor([&] { return done(frame()); });
    }

    // Whether the frame keeps to held until the program has had its chances to move the window, as given tells
    // (from the program's trace): a check that the program does not move it.
    bool keepsFrameUntil(const std::function<bool(const QRect&)>& held, const std::function<bool()>& given) const {
        bool kept = true;
        const bool passed = waitFor([&] {
            kept = held(frame());
            return !kept || given();
        });
        return passed && kept && held(frame());
    }

    // Whether the frame keeps to held for the whole of a while.
    bool keepsFrame(const std::function<bool(const QRect&)>& held, int milliseconds) const {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < milliseconds) {
            if (!held(frame()))
                return false;
            QTest::qWait(20);
        }
        return held(frame());
    }

    // Waits until the window stands where at holds and has kept still there for a while, as a window does before
    // a user takes it: the program counts moves within 300 ms of its own as its own.
    bool settled(const std::function<bool(const QRect&)>& at) const {
        return waitFor([&] { return keepsFrame(at, 400); });
    }

    // Whether the window is mapped and shown, as xwininfo reports its map state.
    bool viewable() const {
        return x_.run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window_})
            .contains(QLatin1String("IsViewable"));
    }

    // The work area the window manager leaves to windows (the whole screen without one).
    QRect workArea() const {
        const QString area =
            x_.run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")});
        const QString values = QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)");
        if (!area.contains(QLatin1Char('=')))
            return QRect(QPoint(0, 0), x_.screenSize());
        return QRect(captured(area, values, 1), captured(area, values, 2), captured(area, values, 3),
                     captured(area, values, 4));
    }

    // Clicks the program's tray icon.
    void clickTrayIcon() const {
        QRect icon;
        ASSERT_TRUE(waitFor([&] {
            icon = x_.trayIcon(QStringLiteral("mirrel"));
            return !icon.isEmpty();
        })) << "no tray icon";
        x_.pointer(icon.center());
        x_.xdotool({QStringLiteral("click"), QStringLiteral("1")});
    }

    void screenshot(const QString& prefix, const char* step) const {
        x_.screenshot(QStringLiteral("root"),
                      QStringLiteral("%1_%2_%3.png")
                          .arg(prefix, QLatin1String(step), QString::fromStdString(managerTitle(manager_)).toLower()));
    }

    std::unique_ptr<PrivateDisplay> display_;
    Manager manager_ = Manager::None;
};
