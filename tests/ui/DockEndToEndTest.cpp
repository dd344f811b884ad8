// The docking of the program itself, each case on a display of its own with a tray host, once without a window
// manager and once under openbox: a saved rolled-in start and the pointer bringing the window out and sending
// it back, a window moved to the left edge that docks and starts rolled in the next time, the first run's
// welcome slide, and Ctrl+F2 and the tray icon bringing a rolled-in window out. Without a window manager the
// window rolls in to leave exactly its 10-unit strip; openbox keeps a tenth of a window on the screen when a
// program moves it. Screenshots of each step are left in the build folder for a person to look at.
#include "PrivateDisplay.h"
#include "ProgramTest.h"
#include "desktop/IniFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

enum class Manager { None, Openbox };

const QPoint kAway(900, 800);

int captured(const QString& text, const QString& pattern, int group = 1) {
    return QRegularExpression(pattern).match(text).captured(group).toInt();
}

class DockEndToEnd : public ProgramTest, public ::testing::WithParamInterface<Manager> {
  protected:
    void SetUp() override {
        display_ = std::make_unique<PrivateDisplay>(PrivateDisplay::Options{openbox(), true});
        if (!display_->isReady())
            GTEST_SKIP() << display_->error().toStdString();
        x_ = X11Driver(display_->environment());
        QDir().mkpath(dataFile(QString()));
        pointer(kAway);
    }

    void TearDown() override {
        program_.kill();
        display_.reset();
    }

    bool openbox() const { return GetParam() == Manager::Openbox; }

    // The window's outer bounds, the window manager's frame included (xdotool's geometry counts a frame twice).
    QRect frame() const {
        const QString info = x_.run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window_});
        const QString extents =
            x_.run(QStringLiteral("xprop"), {QStringLiteral("-id"), window_, QStringLiteral("_NET_FRAME_EXTENTS")});
        const QString sides = QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)");
        const int left = captured(extents, sides, 1), right = captured(extents, sides, 2);
        const int top = captured(extents, sides, 3), bottom = captured(extents, sides, 4);
        return QRect(captured(info, QStringLiteral("Absolute upper-left X: +(-?\\d+)")) - left,
                     captured(info, QStringLiteral("Absolute upper-left Y: +(-?\\d+)")) - top,
                     captured(info, QStringLiteral("Width: (\\d+)")) + left + right,
                     captured(info, QStringLiteral("Height: (\\d+)")) + top + bottom);
    }

    bool waitFrame(const std::function<bool(const QRect&)>& done) const {
        return waitFor([&] { return done(frame()); });
    }

    // Whether the frame keeps to held for the whole of a while: a check that the program, its chances given,
    // does not move the window.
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

    // Waits until the window stands at place and has kept still there for a while, as a window does before a
    // user takes it: the program counts moves within 300 ms of its own as its own.
    bool settledAt(const QPoint& place) const {
        return waitFor([&] { return keepsFrame([&](const QRect& f) { return f.topLeft() == place; }, 400); });
    }

    // Rolled in at the left: 10 units on the screen, or under openbox the tenth of the window it keeps there.
    bool rolledInLeft(const QRect& f) const {
        const int shown = f.x() + f.width();
        return openbox() ? f.x() < 0 && shown >= 10 && shown <= f.width() / 10 + 2 : shown == 10;
    }

    bool rolledInTop(const QRect& f) const {
        const int shown = f.y() + f.height();
        return openbox() ? f.y() < 0 && shown >= 10 && shown <= f.height() / 10 + 2 : shown == 10;
    }

    void pointer(const QPoint& p) const { x_.pointer(p); }

    void screenshot(const char* step) const {
        x_.screenshot(QStringLiteral("root"),
                      QStringLiteral("dock_%1_%2.png").arg(QLatin1String(step), openbox() ? "openbox" : "no_wm"));
    }

    int savedState() const {
        return IniFile(settingsPath()).readInteger(QStringLiteral("Position"), QStringLiteral("State"), -1);
    }

    std::unique_ptr<PrivateDisplay> display_;
};

} // namespace

TEST_P(DockEndToEnd, ARolledInStartComesOutUnderThePointerAndGoesBackWhenItLeaves) {
    ASSERT_NO_FATAL_FAILURE(
        writeSettings("[Mirrel]\nFirstRun=0\n[Position]\nLeft=40\nTop=100\nWidth=400\nHeight=520\nState=1\n"));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(waitFrame([this](const QRect& f) { return rolledInLeft(f); })) << frame().x();
    const QRect in = frame();
    EXPECT_EQ(in.y(), 100);
    if (!openbox()) {
        EXPECT_EQ(in.x(), 10 - 400);
    }
    screenshot("rolled_in");

    pointer(QPoint(5, in.center().y()));
    EXPECT_TRUE(waitFrame([](const QRect& f) { return f.x() == 0; })) << "still at " << frame().x();
    screenshot("rolled_out");

    pointer(kAway);
    EXPECT_TRUE(waitFrame([&](const QRect& f) { return f.x() == in.x(); })) << "still at " << frame().x();
}

TEST_P(DockEndToEnd, AWindowMovedToTheLeftEdgeDocksAndTheNextRunStartsRolledIn) {
    ASSERT_NO_FATAL_FAILURE(
        writeSettings("[Mirrel]\nFirstRun=0\n[Position]\nLeft=400\nTop=300\nWidth=400\nHeight=520\nState=0\n"));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(settledAt(QPoint(400, 300)));
    if (openbox()) {
        // A drag of the title bar that pauses at the edge with the button still held, longer than the stillness
        // that ends a move without a button.
        x_.xdotool({QStringLiteral("mousemove"), QStringLiteral("550"), QStringLiteral("308"),
                    QStringLiteral("mousedown"), QStringLiteral("1")});
        for (int x : {450, 350, 250, 150, 120})
            pointer(QPoint(x, 308));
        QTest::qWait(600);
        x_.xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    } else {
        // Without a window manager, a move by another client is what a user's move looks like.
        x_.xdotool({QStringLiteral("windowmove"), window_, QStringLiteral("0"), QStringLiteral("300")});
    }
    EXPECT_TRUE(waitFrame([](const QRect& f) { return f.x() <= 0; }));
    pointer(kAway);
    ASSERT_TRUE(waitFrame([this](const QRect& f) { return rolledInLeft(f); })) << frame().x();
    screenshot("dragged_docked");

    EXPECT_EQ(terminateProgram(), 0);
    EXPECT_EQ(savedState(), 1);
    ASSERT_NO_FATAL_FAILURE(startProgram());
    EXPECT_TRUE(waitFrame([this](const QRect& f) { return rolledInLeft(f); })) << frame().x();
}

TEST_P(DockEndToEnd, TheFirstRunSlidesTheWindowUpIntoTheTopEdge) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const QRect centred = frame();
    EXPECT_LE(std::abs(centred.center().x() - 640), 1) << centred.x();
    screenshot("first_run");
    ASSERT_TRUE(waitFrame([this](const QRect& f) { return rolledInTop(f); })) << frame().y();
    const QRect in = frame();
    EXPECT_EQ(in.x(), centred.x());
    if (!openbox()) {
        EXPECT_EQ(in.y(), 10 - in.height());
    }
    screenshot("welcome_rolled_in");

    pointer(QPoint(in.center().x(), 3));
    EXPECT_TRUE(waitFrame([](const QRect& f) { return f.y() == 0; })) << "still at " << frame().y();
    EXPECT_EQ(terminateProgram(), 0);
    EXPECT_EQ(savedState(), 2);
}

TEST_P(DockEndToEnd, CtrlF2AndTheTrayIconBringARolledInWindowOut) {
    ASSERT_NO_FATAL_FAILURE(
        writeSettings("[Mirrel]\nFirstRun=0\n[Position]\nLeft=40\nTop=100\nWidth=400\nHeight=520\nState=1\n"));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(waitFrame([this](const QRect& f) { return rolledInLeft(f); })) << frame().x();

    x_.keys(QStringLiteral("ctrl+F2"));
    EXPECT_TRUE(waitFrame([](const QRect& f) { return f.x() == 0; })) << "Ctrl+F2 left it at " << frame().x();
    // Brought out with the pointer elsewhere, it stays until the pointer has passed over it: through several
    // of its pointer checks (every 250 ms).
    EXPECT_TRUE(keepsFrame([](const QRect& f) { return f.x() == 0; }, 1000)) << "it went back at once";
    // Nothing outside shows when the program's check has seen the pointer over the window: a pass that a stalled
    // program missed leaves the window out, and the pointer passes again.
    bool in = false;
    for (int pass = 0; pass < 5 && !in; ++pass) {
        pointer(QPoint(100, 300));
        QTest::qWait(500);
        pointer(kAway);
        in = QTest::qWaitFor([this] { return rolledInLeft(frame()); }, 3000);
    }
    ASSERT_TRUE(in) << frame().x();

    QRect icon;
    ASSERT_TRUE(waitFor([&] {
        icon = x_.trayIcon(QStringLiteral("mirrel"));
        return !icon.isEmpty();
    })) << "no tray icon";
    pointer(icon.center());
    x_.xdotool({QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(waitFrame([](const QRect& f) { return f.x() == 0; })) << "the tray left it at " << frame().x();
    screenshot("tray_out");
}

INSTANTIATE_TEST_SUITE_P(Desktop, DockEndToEnd, ::testing::Values(Manager::None, Manager::Openbox),
                         [](const auto& info) {
                             return std::string(info.param == Manager::Openbox ? "Openbox" : "NoWindowManager");
                         });
