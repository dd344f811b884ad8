// The docking of the program itself, each case on a display of its own with a tray host, without a window
// manager, under openbox and under fluxbox: a saved rolled-in start and the pointer bringing the window out and
// sending it back, a window moved to the left edge that docks and starts rolled in the next time, the first
// run's welcome slide and the part of the window it leaves in view, Ctrl+F2 and the tray icon bringing a
// rolled-in window out, a docked window dragged across the screen by its title bar, a screen shorter than the
// window, and a screen split into two monitors: the edges of the second one, plugged in before the start or while
// the window is shown, its middle, and starts with and without it. Without a window manager, and under fluxbox,
// the window rolls in to leave exactly its 10-unit strip; openbox keeps a tenth of a window on the screen when a
// program moves it. Screenshots of each step are left in the build folder for a person to look at.
#include "ManagedDisplayTest.h"
#include "desktop/IniFile.h"

#include <functional>

#include <gtest/gtest.h>

namespace {

using Manager = PrivateDisplay::WindowManager;

const QPoint kAway(900, 800);

class DockEndToEnd : public ManagedDisplayTest, public ::testing::WithParamInterface<Manager> {
  protected:
    void SetUp() override { start(); }

    void start(QSize screen = {1280, 1024}) {
        ASSERT_NO_FATAL_FAILURE(startDisplay(GetParam(), screen));
        if (IsSkipped())
            return;
        pointer(kAway);
    }

    bool openbox() const { return manager() == Manager::Openbox; }

    // fluxbox puts a window up to two units beside the place asked for: the border it draws around it.
    bool near(int actual, int expected) const {
        return std::abs(actual - expected) <= (manager() == Manager::Fluxbox ? 2 : 0);
    }

    // Rolled in at the left: 10 units on the screen, or under openbox the tenth of the window it keeps there.
    bool rolledInLeft(const QRect& f) const {
        const int shown = f.x() + f.width();
        return openbox() ? f.x() < 0 && shown >= 10 && shown <= f.width() / 10 + 2 : near(shown, 10);
    }

    bool rolledInTop(const QRect& f) const {
        const int shown = f.y() + f.height();
        return openbox() ? f.y() < 0 && shown >= 10 && shown <= f.height() / 10 + 2 : near(shown, 10);
    }

    bool rolledInRight(const QRect& f, int screenWidth) const {
        const int shown = screenWidth - f.x();
        return openbox() ? shown >= 10 && shown <= f.width() / 10 + 2 : near(shown, 10);
    }

    void pointer(const QPoint& p) const { x_.pointer(p); }

    void screenshot(const char* step) const { ManagedDisplayTest::screenshot(QStringLiteral("dock"), step); }

    int savedState() const {
        return IniFile(settingsPath()).readInteger(QStringLiteral("Position"), QStringLiteral("State"), -1);
    }
};

// The cases that take the window by its title bar, which only a window manager draws.
class DockDragEndToEnd : public DockEndToEnd {};

// The cases on a screen shorter than the window's design height.
class DockSmallScreenEndToEnd : public DockEndToEnd {
  protected:
    void SetUp() override { start({1024, 600}); }
};

// The cases on one X screen split into two monitors, A (the primary) and B at its right.
class DockTwoMonitorsEndToEnd : public DockEndToEnd {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startTwoMonitors(GetParam()));
        if (!IsSkipped())
            pointer(kAway);
    }

    // Moves the window until its frame stands where there holds, as a user does: by its title bar under a window
    // manager, with the button held until then; without one, as another client's move to the place asked.
    void moveByUser(const QPoint& to, const std::function<bool(const QRect&)>& there) const {
        if (!managed()) {
            x_.xdotool({QStringLiteral("windowmove"), window_, QString::number(to.x()), QString::number(to.y())});
            ASSERT_TRUE(waitFrame(there)) << frame().x() << ", " << frame().y();
            return;
        }
        const QRect from = frame();
        const QPoint grip(from.x() + 100, from.y() + titleBarHeight() / 2);
        pointer(grip);
        x_.xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
        // The first motion only starts the managers' drags.
        pointer(grip + QPoint(5, 0));
        // A manager holds a frame at a monitor's edge for a while: the pointer goes on past where it is asked to.
        bool reached = false;
        for (int step = 1; step <= 12 && !reached; ++step) {
            const QPoint at =
                grip + (to - from.topLeft()) * qMin(step, 6) / 6 + (to - from.topLeft()) * qMax(step - 6, 0) / 12;
            // fluxbox moves the window to where the pointer was one motion before.
            pointer(at);
            pointer(at + QPoint(1, 1));
            reached = waitFor([&] { return there(frame()); }, step < 6 ? 300 : 2000);
        }
        x_.xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        ASSERT_TRUE(reached) << "the drag left the window at " << frame().x() << ", " << frame().y();
    }
};

// The two-monitor cases that take the window by its title bar.
class DockTwoMonitorsDragEndToEnd : public DockTwoMonitorsEndToEnd {};

} // namespace

TEST_P(DockEndToEnd, ARolledInStartComesOutUnderThePointerAndGoesBackWhenItLeaves) {
    ASSERT_NO_FATAL_FAILURE(
        writeSettings("[Mirrel]\nFirstRun=0\n[Position]\nLeft=40\nTop=100\nWidth=400\nHeight=520\nState=1\n"));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(waitFrame([this](const QRect& f) { return rolledInLeft(f); })) << frame().x();
    const QRect in = frame();
    EXPECT_TRUE(near(in.y(), 100)) << in.y();
    if (!openbox()) {
        EXPECT_TRUE(near(in.x(), 10 - 400)) << in.x();
    }
    screenshot("rolled_in");

    pointer(QPoint(5, in.center().y()));
    EXPECT_TRUE(waitFrame([this](const QRect& f) { return near(f.x(), 0); })) << "still at " << frame().x();
    screenshot("rolled_out");

    pointer(kAway);
    EXPECT_TRUE(waitFrame([&](const QRect& f) { return near(f.x(), in.x()); })) << "still at " << frame().x();
}

TEST_P(DockEndToEnd, AWindowMovedToTheLeftEdgeDocksAndTheNextRunStartsRolledIn) {
    ASSERT_NO_FATAL_FAILURE(
        writeSettings("[Mirrel]\nFirstRun=0\n[Position]\nLeft=400\nTop=300\nWidth=400\nHeight=520\nState=0\n"));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(settled([this](const QRect& f) { return near(f.x(), 400) && near(f.y(), 300); }));
    if (managed()) {
        // A drag of the title bar that pauses at the edge with the button still held, longer than the stillness
        // that ends a move without a button.
        x_.xdotool({QStringLiteral("mousemove"), QStringLiteral("550"), QStringLiteral("308"),
                    QStringLiteral("mousedown"), QStringLiteral("1")});
        pointer(QPoint(530, 308));
        for (int x : {450, 350, 250, 150, 120}) {
            // fluxbox moves the window to where the pointer was one motion before.
            pointer(QPoint(x, 308));
            pointer(QPoint(x - 1, 308));
            ASSERT_TRUE(waitFrame([&](const QRect& f) { return std::abs(f.x() - (x - 151)) <= 40 || f.x() <= 0; }))
                << frame().x();
        }
        // The stillness has run out while the button is held, and the program has looked.
        const int held = traced("move held");
        ASSERT_TRUE(waitFor([&] { return traced("move held") > held; })) << "the program saw no move going on";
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
        EXPECT_TRUE(near(in.y(), 10 - in.height())) << in.y();
    }
    screenshot("welcome_rolled_in");

    // The middle of what the window leaves in view: the strip, or the tenth that openbox keeps on the screen.
    pointer(QPoint(in.center().x(), (in.y() + in.height()) / 2));
    EXPECT_TRUE(waitFrame([this](const QRect& f) { return near(f.y(), 0); })) << "still at " << frame().y();
    EXPECT_EQ(terminateProgram(), 0);
    EXPECT_EQ(savedState(), 2);
}

TEST_P(DockEndToEnd, CtrlF2AndTheTrayIconBringARolledInWindowOut) {
    ASSERT_NO_FATAL_FAILURE(
        writeSettings("[Mirrel]\nFirstRun=0\n[Position]\nLeft=40\nTop=100\nWidth=400\nHeight=520\nState=1\n"));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(waitFrame([this](const QRect& f) { return rolledInLeft(f); })) << frame().x();

    x_.keys(QStringLiteral("ctrl+F2"));
    EXPECT_TRUE(waitFrame([this](const QRect& f) { return near(f.x(), 0); })) << "Ctrl+F2 left it at " << frame().x();
    // Brought out with the pointer elsewhere, it stays until the pointer has passed over it: through several
    // of its pointer checks.
    const int before = traced("pointer check");
    EXPECT_TRUE(keepsFrameUntil([this](const QRect& f) { return near(f.x(), 0); },
                                [&] { return traced("pointer check") >= before + 4; }))
        << "it went back at once: " << frame().x();
    // The pointer stays over the window until a check that began after it arrived has seen it there.
    pointer(QPoint(100, 300));
    const int checks = traced("pointer check");
    ASSERT_TRUE(waitFor([&] { return traced("pointer check") >= checks + 2; }));
    pointer(kAway);
    ASSERT_TRUE(waitFrame([this](const QRect& f) { return rolledInLeft(f); })) << frame().x();

    ASSERT_NO_FATAL_FAILURE(clickTrayIcon());
    EXPECT_TRUE(waitFrame([this](const QRect& f) { return near(f.x(), 0); })) << "the tray left it at " << frame().x();
    screenshot("tray_out");
}

TEST_P(DockDragEndToEnd, ADockedWindowDraggedByItsTitleBarFollowsThePointerAndDocksAtTheNewEdge) {
    ASSERT_NO_FATAL_FAILURE(
        writeSettings("[Mirrel]\nFirstRun=0\n[Position]\nLeft=800\nTop=200\nWidth=400\nHeight=520\nState=3\n"));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(waitFrame([this](const QRect& f) { return rolledInRight(f, 1280); })) << frame().x();
    pointer(QPoint(1276, 400));
    ASSERT_TRUE(waitFrame([this](const QRect& f) { return near(f.x() + f.width(), 1290); })) << frame().x();
    const QRect out = frame();

    // The title bar, taken 100 units from the frame's left side, and dragged left step by step.
    const int grip = out.x() + 100, y = out.y() + titleBarHeight() / 2;
    pointer(QPoint(grip, y));
    x_.xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    // The first motion only starts the managers' drags.
    pointer(QPoint(grip - 20, y));
    for (int x = grip - 100; x >= 100; x -= 150) {
        // fluxbox moves the window to where the pointer was one motion before.
        pointer(QPoint(x, y));
        pointer(QPoint(x - 1, y));
        ASSERT_TRUE(waitFrame([&](const QRect& f) { return f.x() < out.x() && std::abs(f.x() - (x - 100)) <= 60; }))
            << "the window did not follow the pointer to " << x << ": " << frame().x();
        // Outside the rectangle the window had before the drag, it stays with the pointer until the program has
        // had its chance to send it back: the end of the move put off by the held button, or, where the program
        // took the drag for no move of the user's, a few of its pointer checks.
        const int held = traced("move held"), checks = traced("pointer check");
        ASSERT_TRUE(
            keepsFrameUntil([](const QRect& f) { return f.x() + f.width() < 1270; },
                            [&] { return traced("move held") > held || traced("pointer check") >= checks + 3; }))
            << "the window jumped back to its edge in the drag";
    }
    pointer(QPoint(40, y));
    pointer(QPoint(39, y));
    ASSERT_TRUE(waitFrame([](const QRect& f) { return f.x() <= 0; })) << frame().x();
    x_.xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    screenshot("dragged_across");

    // Left at the left edge, it rolls in there once the pointer leaves it, without passing over it again.
    pointer(kAway);
    EXPECT_TRUE(waitFrame([this](const QRect& f) { return rolledInLeft(f); })) << frame().x();
    EXPECT_EQ(terminateProgram(), 0);
    EXPECT_EQ(savedState(), 1);
}

TEST_P(DockSmallScreenEndToEnd, TheWindowFitsTheWorkAreaWithItsHeaderOnTheScreen) {
    // The first run's design height of 672 does not fit: the window is made shorter.
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const QRect area = workArea();
    ASSERT_TRUE(waitFrame([](const QRect& f) { return f.height() > 0; }));
    EXPECT_LE(frame().height(), area.height());
    screenshot("small_first_run");
    EXPECT_EQ(terminateProgram(), 0);

    // Docked at the right on a larger screen, at its full height.
    ASSERT_NO_FATAL_FAILURE(
        writeSettings("[Mirrel]\nFirstRun=0\n[Position]\nLeft=900\nTop=100\nWidth=514\nHeight=672\nState=3\n"));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(waitFrame([this](const QRect& f) { return rolledInRight(f, 1024); })) << frame().x();
    QRect in = frame();
    EXPECT_GE(in.y(), area.y()) << "the header is above the screen";
    EXPECT_LE(in.y() + in.height(), area.y() + area.height());
    screenshot("small_rolled_in");

    pointer(QPoint(1020, in.center().y()));
    ASSERT_TRUE(waitFrame([this](const QRect& f) { return near(f.x() + f.width(), 1034); })) << frame().x();
    screenshot("small_rolled_out");
    pointer(QPoint(100, 300));
    EXPECT_TRUE(waitFrame([this](const QRect& f) { return rolledInRight(f, 1024); }))
        << "it did not roll in again: " << frame().x();
}

TEST_P(DockTwoMonitorsEndToEnd, AWindowMovedToTheRightEdgeOfAMonitorPluggedInDocksThereAndComesBackThere) {
    ASSERT_NO_FATAL_FAILURE(showMonitorB(false));
    ASSERT_NO_FATAL_FAILURE(writeSettings(ProgramProcess::settingsPlacingWindow(QRect(700, 100, 400, 520))));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(settled([this](const QRect& f) { return near(f.x(), 700) && near(f.y(), 100); }));
    // B comes while the window is shown; the window goes on past its right edge.
    ASSERT_NO_FATAL_FAILURE(showMonitorB(true));
    ASSERT_NO_FATAL_FAILURE(moveByUser({1960, 100}, [](const QRect& f) { return f.x() + f.width() >= 2300; }));
    pointer(kAway);
    ASSERT_TRUE(waitFrame([this](const QRect& f) { return rolledInRight(f, 2304); })) << frame().x();
    screenshot("monitor_b_right_rolled_in");
    const QRect in = frame();
    pointer(QPoint(2300, in.center().y()));
    EXPECT_TRUE(waitFrame([this](const QRect& f) { return near(f.x() + f.width(), 2314); })) << frame().x();
    pointer(kAway);
    EXPECT_TRUE(waitFrame([this](const QRect& f) { return rolledInRight(f, 2304); })) << frame().x();
    EXPECT_EQ(terminateProgram(), 0);
    EXPECT_EQ(savedState(), 3);

    // The next start puts it back at B's edge; one without B, free in the middle of A.
    ASSERT_NO_FATAL_FAILURE(startProgram());
    EXPECT_TRUE(waitFrame([this](const QRect& f) { return rolledInRight(f, 2304); })) << frame().x();
    EXPECT_EQ(terminateProgram(), 0);
    ASSERT_NO_FATAL_FAILURE(showMonitorB(false));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    EXPECT_TRUE(settled([](const QRect& f) {
        return std::abs(f.center().x() - 640) <= 2 && std::abs(f.center().y() - 512) <= 2;
    })) << "it stands at "
        << frame().x() << ", " << frame().y();
    screenshot("monitor_b_gone");
    EXPECT_EQ(terminateProgram(), 0);
    EXPECT_EQ(savedState(), 0);
}

TEST_P(DockTwoMonitorsDragEndToEnd, DraggedToTheTopOfTheSecondMonitorItDocksThereAndInItsMiddleItStaysFree) {
    ASSERT_NO_FATAL_FAILURE(writeSettings(ProgramProcess::settingsPlacingWindow(QRect(1500, 150, 400, 520))));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(settled([this](const QRect& f) { return near(f.x(), 1500) && near(f.y(), 150); }));
    ASSERT_NO_FATAL_FAILURE(moveByUser({1500, -40}, [](const QRect& f) { return f.y() <= 0; }));
    pointer(kAway);
    ASSERT_TRUE(waitFrame([this](const QRect& f) { return rolledInTop(f) && f.x() > 1280; }))
        << frame().x() << ", " << frame().y();
    screenshot("monitor_b_top_rolled_in");
    const QRect in = frame();
    pointer(QPoint(in.center().x(), (in.y() + in.height()) / 2));
    ASSERT_TRUE(waitFrame([this](const QRect& f) { return near(f.y(), 0); })) << frame().y();

    // Left in the middle of B, away from every edge of it, the window is free where it stands once the move ended.
    const int ended = traced("move ended");
    ASSERT_NO_FATAL_FAILURE(moveByUser(
        {1600, 150}, [](const QRect& f) { return std::abs(f.x() - 1600) <= 40 && std::abs(f.y() - 150) <= 40; }));
    pointer(kAway);
    const QRect left = frame();
    EXPECT_TRUE(
        keepsFrameUntil([&](const QRect& f) { return f == left; }, [&] { return traced("move ended") > ended; }))
        << frame().x() << ", " << frame().y();
    EXPECT_EQ(terminateProgram(), 0);
    EXPECT_EQ(savedState(), 0);
    ASSERT_NO_FATAL_FAILURE(startProgram());
    EXPECT_TRUE(settled([&](const QRect& f) { return near(f.x(), left.x()) && near(f.y(), left.y()); }))
        << "it stands at " << frame().x() << ", " << frame().y();
}

const auto kManagers = ::testing::Values(Manager::None, Manager::Openbox, Manager::Fluxbox);
const auto kManagerName = [](const auto& info) { return ManagedDisplayTest::managerTitle(info.param); };

INSTANTIATE_TEST_SUITE_P(Desktop, DockEndToEnd, kManagers, kManagerName);
INSTANTIATE_TEST_SUITE_P(Desktop, DockDragEndToEnd, ::testing::Values(Manager::Openbox, Manager::Fluxbox),
                         kManagerName);
INSTANTIATE_TEST_SUITE_P(Desktop, DockSmallScreenEndToEnd, kManagers, kManagerName);
INSTANTIATE_TEST_SUITE_P(Desktop, DockTwoMonitorsEndToEnd, kManagers, kManagerName);
INSTANTIATE_TEST_SUITE_P(Desktop, DockTwoMonitorsDragEndToEnd, ::testing::Values(Manager::Openbox, Manager::Fluxbox),
                         kManagerName);
