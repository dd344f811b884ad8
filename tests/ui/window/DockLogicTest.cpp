// The docking rules with their worked numbers, on a fake window, screen and timers: the edge a window is at,
// the slides at each edge step by step, the pointer check, the end of the user's move, the welcome slide, the
// saved position, two monitors side by side (their outer edges, places on a monitor that is gone, monitors that
// come and go), the place before maximising, and window managers that keep a window on the screen.
#include "window/DockLogic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <vector>

namespace {

// A window without a frame, whose window manager (when set) may put it elsewhere than asked.
class FakeWindow : public DockWindow {
  public:
    QRect frame{0, 0, 514, 672};
    bool maximized = false;
    std::function<QPoint(const QRect&)> manager;
    // The program's moves so far.
    int moves = 0;

    QRect bounds() const override { return frame; }
    void moveTo(const QPoint& topLeft) override {
        ++moves;
        frame.moveTopLeft(topLeft);
        if (manager)
            frame.moveTopLeft(manager(frame));
    }
    QSize clientSize() const override { return frame.size(); }
    void resizeClient(const QSize& size) override { frame.setSize(size); }
    bool isMaximized() const override { return maximized; }
    void setMaximized(bool on) override { maximized = on; }
};

class FakeScreen : public DockScreen {
  public:
    QRect primary{0, 0, 1920, 1080};
    // The primary screen's work area when set, else the whole screen.
    std::optional<QRect> work;
    // The other monitors, without panels.
    std::vector<QRect> others;
    std::optional<QPoint> at = QPoint(960, 1000);

    std::vector<DockMonitor> monitors() const override {
        std::vector<DockMonitor> all{{primary, work.value_or(primary)}};
        for (const QRect& other : others)
            all.push_back({other, other});
        return all;
    }
    std::optional<QPoint> pointer() const override { return at; }
};

class FakeTimer : public DockTimer {
  public:
    bool active = false;
    int interval = 0;

    void start() override { active = true; }
    void stop() override { active = false; }
    bool isActive() const override { return active; }
    void setInterval(int milliseconds) override { interval = milliseconds; }
};

class Docking : public ::testing::Test {
  protected:
    void place(const QRect& r) { window.frame = r; }

    // Runs the slide tick by tick to its end and answers the coordinate that moves after each tick.
    std::vector<int> slide(bool horizontal) {
        std::vector<int> seen;
        for (int i = 0; i < 40 && roll.active; ++i) {
            dock.TimerRollTimer();
            seen.push_back(horizontal ? window.frame.x() : window.frame.y());
        }
        EXPECT_FALSE(roll.active) << "the slide did not end";
        return seen;
    }

    std::vector<int> welcomeSlide() {
        std::vector<int> seen;
        for (int i = 0; i < 40 && welcome.active; ++i) {
            dock.TimerWelcomeTimer();
            seen.push_back(window.frame.y());
        }
        EXPECT_FALSE(welcome.active) << "the welcome slide did not end";
        return seen;
    }

    FakeWindow window;
    FakeScreen screen;
    FakeTimer roll;
    FakeTimer detect;
    FakeTimer welcome;
    DockLogic dock{window, screen, roll, detect, welcome};
};

} // namespace

// --- The edge a window is at ---

struct EdgeCase {
    QRect window;
    int edge;
};

class DockEdge : public Docking, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(DockEdge, LeftWinsThenRightThenTopThenBottom) {
    place(GetParam().window);
    EXPECT_EQ(dock.GetDockEdge(), GetParam().edge);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Docking, DockEdge, ::testing::Values(
    EdgeCase{{0, 0, 300, 500}, 1},        // the corner: left wins over top
    EdgeCase{{10, 100, 300, 500}, 1},
    EdgeCase{{11, 100, 300, 500}, 0},
    EdgeCase{{1610, 0, 300, 500}, 3},     // right wins over top
    EdgeCase{{1609, 100, 300, 500}, 0},
    EdgeCase{{500, 10, 300, 500}, 2},
    EdgeCase{{500, 0, 300, 1200}, 2},     // top wins over bottom
    EdgeCase{{500, 581, 300, 500}, 4},
    EdgeCase{{500, 580, 300, 500}, 0}));  // T + H == SH is at no edge
// clang-format on

// --- The slides ---

struct SlideCase {
    QRect start;
    bool horizontal;
    std::vector<int> in;
    std::vector<int> out;
};

class DockSlide : public Docking, public ::testing::WithParamInterface<SlideCase> {};

TEST_P(DockSlide, RollsInAndOutIn250UnitStepsAndASnapToTheEnd) {
    const SlideCase& c = GetParam();
    place(c.start);
    screen.at = QPoint(960, 540);
    dock.RollIn();
    ASSERT_TRUE(roll.active);
    EXPECT_EQ(slide(c.horizontal), c.in);
    EXPECT_TRUE(dock.rolled());
    EXPECT_TRUE(detect.active);

    // The pointer on the strip stays on the window as it comes out: docked and watching at the end, not waiting.
    screen.at = window.frame.intersected(screen.primary).center();
    dock.RollOut();
    EXPECT_EQ(slide(c.horizontal), c.out);
    EXPECT_FALSE(dock.rolled());
    EXPECT_TRUE(detect.active);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Docking, DockSlide, ::testing::Values(
    SlideCase{{0, 100, 300, 500}, true, {-250, -290}, {-40, 0}},
    SlideCase{{1630, 100, 300, 500}, true, {1880, 1910}, {1660, 1630}},   // right edge of a 1920 screen
    SlideCase{{500, 0, 300, 500}, false, {-250, -500, -490}, {-240, 0}},
    SlideCase{{500, 585, 300, 500}, false, {835, 1075}, {825, 585}}));
// clang-format on

TEST_F(Docking, RollingInAtTheSideKeepsTheWindowOnTheScreenVertically) {
    place({0, -20, 300, 500});
    dock.RollIn();
    slide(true);
    EXPECT_EQ(window.frame.topLeft(), QPoint(-290, 0));

    place({1630, 700, 300, 500});
    dock.RollIn();
    slide(true);
    EXPECT_EQ(window.frame.topLeft(), QPoint(1910, 580));
}

TEST_F(Docking, OnlyAWindowThatTouchesAnEdgeAndFitsTheScreenSlides) {
    // T + H equals the screen height: at an edge for the first test, at none for GetDockEdge.
    place({500, 580, 300, 500});
    dock.RollIn();
    EXPECT_FALSE(roll.active);
    EXPECT_EQ(dock.rollType(), 0);

    place({0, 0, 2000, 500});
    dock.RollIn();
    EXPECT_FALSE(roll.active);

    place({0, 0, 1920, 1080});
    window.maximized = true;
    dock.RollIn();
    EXPECT_FALSE(roll.active);
    window.maximized = false;

    place({-400, 100, 300, 500});
    dock.RollIn();
    EXPECT_FALSE(roll.active);
    EXPECT_EQ(window.frame.topLeft(), QPoint(810, 290)) << "a window wholly off the screen is centred";
}

TEST_F(Docking, AnUnknownEdgeFinishesTheSlideAtOnce) {
    dock.RestorePosition({40, 50, 300, 500, 7});
    const QRect before = window.frame;
    EXPECT_TRUE(dock.rolled());
    EXPECT_TRUE(detect.active);

    // The first touch of the pointer only clears the mark.
    screen.at = window.frame.center();
    dock.TimerDetectTimer();
    EXPECT_TRUE(roll.active);
    slide(true);
    EXPECT_EQ(window.frame, before);
    EXPECT_FALSE(dock.rolled());
    EXPECT_TRUE(detect.active);
}

// --- The pointer ---

TEST_F(Docking, ThePointerOnTheStripBringsTheWindowOutAndLeavingItSendsItBack) {
    dock.RestorePosition({40, 100, 300, 500, 1});
    ASSERT_EQ(window.frame.topLeft(), QPoint(-290, 100));
    // The window's bounds grown by 2: the strip reaches to x = 11, x = 12 is outside.
    screen.at = QPoint(12, 300);
    dock.TimerDetectTimer();
    EXPECT_FALSE(roll.active);
    screen.at = QPoint(11, 300);
    dock.TimerDetectTimer();
    EXPECT_TRUE(roll.active);
    EXPECT_FALSE(detect.active);
    EXPECT_EQ(slide(true), (std::vector<int>{-40, 0}));
    EXPECT_FALSE(dock.rolled());

    dock.TimerDetectTimer();
    EXPECT_FALSE(roll.active) << "the pointer is still on the window";
    screen.at = QPoint(900, 300);
    dock.TimerDetectTimer();
    EXPECT_EQ(dock.rollType(), 1);
    EXPECT_FALSE(detect.active);
    EXPECT_EQ(slide(true), (std::vector<int>{-250, -290}));
    EXPECT_TRUE(dock.rolled());
    EXPECT_TRUE(detect.active);
}

TEST_F(Docking, ShownFromTheTrayTheWindowStaysOutUntilThePointerHasPassedOverIt) {
    dock.RestorePosition({40, 100, 300, 500, 1});
    screen.at = QPoint(900, 300);
    dock.ShowFromTray();
    EXPECT_EQ(slide(true), (std::vector<int>{-40, 0}));
    EXPECT_TRUE(dock.rolled());
    EXPECT_TRUE(detect.active);
    dock.TimerDetectTimer();
    EXPECT_FALSE(roll.active);
    EXPECT_EQ(window.frame.x(), 0);

    screen.at = QPoint(100, 300);
    dock.TimerDetectTimer();
    slide(true);
    EXPECT_EQ(window.frame.x(), 0);
    EXPECT_FALSE(dock.rolled());
    screen.at = QPoint(900, 300);
    dock.TimerDetectTimer();
    slide(true);
    EXPECT_EQ(window.frame.x(), -290);
}

TEST_F(Docking, WithoutAPointerTheCheckDoesNothing) {
    dock.RestorePosition({40, 100, 300, 500, 1});
    screen.at.reset();
    dock.TimerDetectTimer();
    EXPECT_TRUE(detect.active);
    EXPECT_FALSE(roll.active);
}

TEST_F(Docking, FreeAndLockedWindowsRunNoPointerCheck) {
    dock.RestorePosition({40, 100, 300, 500, 0});
    EXPECT_FALSE(detect.active);
    dock.RestorePosition({40, 100, 300, 500, 1});
    dock.StartWelcome();
    dock.RollOut();
    dock.StopDockTimers();
    EXPECT_FALSE(detect.active);
    EXPECT_FALSE(roll.active);
    EXPECT_FALSE(welcome.active);
}

// --- The end of the user's move ---

struct MoveEndCase {
    QRect window;
    bool watch;
    int edge;
};

class DockMoveEnd : public Docking, public ::testing::WithParamInterface<MoveEndCase> {};

TEST_P(DockMoveEnd, WatchesThePointerOnlyAtTheDesktopsBorder) {
    place(GetParam().window);
    detect.active = !GetParam().watch;
    dock.OnExitSizeMove();
    EXPECT_EQ(detect.active, GetParam().watch);
    EXPECT_EQ(dock.rollType(), GetParam().edge);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Docking, DockMoveEnd, ::testing::Values(
    MoveEndCase{{1, 100, 300, 500}, true, 1},
    MoveEndCase{{2, 100, 300, 500}, false, 1},
    MoveEndCase{{5, 100, 300, 500}, false, 1},     // at the left edge, but not at the desktop's border
    MoveEndCase{{-50, 100, 300, 500}, true, 1},
    MoveEndCase{{1619, 100, 300, 500}, true, 3},
    MoveEndCase{{1618, 100, 300, 500}, false, 3},
    MoveEndCase{{500, 2, 300, 500}, true, 2},
    MoveEndCase{{500, 3, 300, 500}, false, 2},
    MoveEndCase{{500, 578, 300, 500}, true, 0},
    MoveEndCase{{500, 577, 300, 500}, false, 0},
    MoveEndCase{{500, 700, 300, 500}, true, 4}));
// clang-format on

TEST_F(Docking, AMaximisedWindowIsNeverDocked) {
    place({0, 0, 1920, 1080});
    window.maximized = true;
    detect.active = true;
    dock.OnExitSizeMove();
    EXPECT_FALSE(detect.active);
    EXPECT_EQ(dock.rollType(), 0);
    EXPECT_EQ(dock.SavePosition().State, 5);
}

// --- The welcome slide ---

TEST_F(Docking, TheWelcomeSlideEndsRolledInAtTheTopEdge) {
    place({703, 204, 514, 672});
    dock.StartWelcome();
    EXPECT_TRUE(welcome.active);
    EXPECT_EQ(welcome.interval, 1000);
    dock.TimerWelcomeTimer();
    EXPECT_EQ(welcome.interval, 50);
    EXPECT_TRUE(dock.welcomeShown());
    EXPECT_EQ(window.frame.y(), 204) << "the first tick only changes the pace";

    EXPECT_EQ(welcomeSlide(), (std::vector<int>{-46, -296, -546, -796, -662}));
    EXPECT_EQ(dock.rollType(), 2);
    EXPECT_TRUE(roll.active);
    EXPECT_EQ(slide(false), std::vector<int>{-662});
    EXPECT_TRUE(dock.rolled());
    EXPECT_TRUE(detect.active);
    EXPECT_EQ(window.frame.x(), 703);
}

TEST_F(Docking, AWindowThatDoesNotFitTheScreenIsCentredInsteadOfTheWelcomeSlide) {
    for (const QRect primary : {QRect(0, 0, 1920, 600), QRect(0, 0, 500, 1080)}) {
        screen.primary = primary;
        place({0, 0, 514, 672});
        dock.StartWelcome();
        dock.TimerWelcomeTimer();
        EXPECT_FALSE(welcome.active);
        EXPECT_FALSE(roll.active);
        EXPECT_EQ(window.frame.topLeft(), DockLogic::CenteredTopLeft(primary, QSize(514, 672)));
    }
}

// --- The saved position ---

struct RestoreCase {
    DockPosition saved;
    QRect expected;
    int rollType;
    bool maximised;
};

class DockRestore : public Docking, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(DockRestore, PutsTheWindowWhereAScreenShowsIt) {
    const RestoreCase& c = GetParam();
    place({20, 30, 514, 672});
    dock.RestorePosition(c.saved);
    EXPECT_EQ(window.frame, c.expected);
    EXPECT_EQ(window.maximized, c.maximised);
    EXPECT_EQ(dock.rollType(), c.rollType);
    EXPECT_EQ(dock.rolled(), c.rollType != 0 && !c.maximised);
    EXPECT_EQ(detect.active, dock.rolled()) << "the pointer is watched exactly while docked";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Docking, DockRestore, ::testing::Values(
    RestoreCase{{}, {100, 100, 300, 500}, 0, false},
    RestoreCase{{40, 50, 400, 520, 0}, {40, 50, 400, 520}, 0, false},
    RestoreCase{{3000, 50, 400, 520, 0}, {760, 280, 400, 520}, 0, false},     // no screen shows it: centred
    RestoreCase{{40, 50, 400, 520, 1}, {-390, 50, 400, 520}, 1, false},
    RestoreCase{{40, 50, 400, 520, 2}, {40, -510, 400, 520}, 2, false},
    RestoreCase{{40, 50, 400, 520, 3}, {1910, 50, 400, 520}, 3, false},
    RestoreCase{{40, 50, 400, 520, 4}, {40, 1075, 400, 520}, 4, false},
    RestoreCase{{40, 50, 400, 520, 5}, {20, 30, 514, 672}, 0, true},          // maximised, nothing else applied
    RestoreCase{{40, 50, 400, 520, 7}, {20, 30, 400, 520}, 7, false},         // rolled in, no position applied
    RestoreCase{{40, 50, 2000, 1200, 1}, {-504, 50, 514, 672}, 1, false},     // too large: the size kept is used
    RestoreCase{{40, 50, 2000, 1200, 2}, {40, -662, 514, 672}, 2, false},
    RestoreCase{{40, 900, 400, 520, 1}, {-390, 560, 400, 520}, 1, false},     // kept on the screen along the edge
    RestoreCase{{1700, 1075, 400, 520, 4}, {1520, 1075, 400, 520}, 4, false},
    // A docked place that no monitor shows lay on a monitor that is gone: free and centred.
    RestoreCase{{40, 2000, 400, 520, 1}, {760, 280, 400, 520}, 0, false},
    RestoreCase{{5000, 50, 400, 520, 4}, {760, 280, 400, 520}, 0, false},
    // A free position is kept only with the whole height of the header, and 100 units of its width, on a screen.
    RestoreCase{{INT_MIN, 2147483000, 400, 520, 0}, {760, 280, 400, 520}, 0, false},
    RestoreCase{{2147483000, INT_MIN, 400, 520, 0}, {760, 280, 400, 520}, 0, false},
    RestoreCase{{100, -1, 400, 520, 0}, {760, 280, 400, 520}, 0, false},
    RestoreCase{{100, 1040, 400, 520, 0}, {100, 1040, 400, 520}, 0, false},
    RestoreCase{{100, 1041, 400, 520, 0}, {760, 280, 400, 520}, 0, false},
    RestoreCase{{1820, 50, 400, 520, 0}, {1820, 50, 400, 520}, 0, false},
    RestoreCase{{1821, 50, 400, 520, 0}, {760, 280, 400, 520}, 0, false},
    RestoreCase{{-300, 50, 400, 520, 0}, {-300, 50, 400, 520}, 0, false},
    RestoreCase{{INT_MIN, INT_MAX, 400, 520, 1}, {760, 280, 400, 520}, 0, false}));
// clang-format on

// A screen of 1024 by 600 whose desktop keeps a panel of 20 units along the bottom.
class DockSmallScreen : public Docking, public ::testing::WithParamInterface<RestoreCase> {
  protected:
    void SetUp() override {
        screen.primary = QRect(0, 0, 1024, 600);
        screen.work = QRect(0, 0, 1024, 580);
    }
};

TEST_P(DockSmallScreen, FitsTheWindowIntoTheWorkArea) {
    const RestoreCase& c = GetParam();
    place({20, 30, 514, 672});
    dock.RestorePosition(c.saved);
    EXPECT_EQ(window.frame, c.expected);
    EXPECT_EQ(dock.rollType(), c.rollType);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Docking, DockSmallScreen, ::testing::Values(
    RestoreCase{{900, 100, 514, 672, 3}, {1014, 0, 514, 580}, 3, false},      // docked on a larger screen
    RestoreCase{{900, 100, 300, 400, 3}, {1014, 100, 300, 400}, 3, false},
    RestoreCase{{100, 100, 514, 672, 0}, {100, 100, 514, 580}, 0, false},     // the header is on the screen
    RestoreCase{{100, 560, 514, 672, 0}, {255, 0, 514, 580}, 0, false}));     // centred in the work area
// clang-format on

TEST_F(Docking, CentringFitsAWindowTallerThanTheWorkAreaAndKeepsItsHeaderInIt) {
    screen.primary = QRect(0, 0, 1024, 600);
    screen.work = QRect(0, 24, 1024, 576);
    place({0, 0, 514, 672});
    dock.CentreOnScreen();
    EXPECT_EQ(window.frame, QRect(255, 24, 514, 576));
    // A window that fits is centred on the screen as before, clear of the panel.
    place({0, 0, 300, 200});
    dock.CentreOnScreen();
    EXPECT_EQ(window.frame, QRect(362, 200, 300, 200));
}

TEST_F(Docking, AFreeWindowWhoseHeaderIsOnNoScreenComesBackCentredFromTheTray) {
    place({100, -5000, 400, 520});
    dock.ShowFromTray();
    EXPECT_EQ(window.frame, QRect(760, 280, 400, 520));
    // A second display shows a window beside the primary one.
    screen.others = {QRect(1920, 0, 1280, 1024)};
    place({2100, 100, 400, 520});
    dock.ShowFromTray();
    EXPECT_EQ(window.frame.topLeft(), QPoint(2100, 100));
}

TEST_F(Docking, SavesTheRolledInPlaceAndTheEdge) {
    place({0, 100, 300, 500});
    screen.at = QPoint(960, 540);
    dock.RollIn();
    slide(true);
    const DockPosition saved = dock.SavePosition();
    EXPECT_EQ(saved.Left, -290);
    EXPECT_EQ(saved.Top, 100);
    EXPECT_EQ(saved.Width, 300);
    EXPECT_EQ(saved.Height, 500);
    EXPECT_EQ(saved.State, 1);
}

TEST_F(Docking, CentringByTheProgramUndocksTheWindow) {
    dock.RestorePosition({40, 100, 300, 500, 3});
    dock.Undock();
    EXPECT_EQ(dock.rollType(), 0);
    EXPECT_FALSE(dock.rolled());
    EXPECT_FALSE(detect.active);
    EXPECT_EQ(dock.SavePosition().State, 0);
}

TEST_F(Docking, EdgesBelongToTheMonitorWhereverItStands) {
    screen.primary = QRect(1280, 200, 1920, 1080);
    dock.RestorePosition({1320, 300, 300, 500, 1});
    EXPECT_EQ(window.frame.topLeft(), QPoint(1280 - 290, 300));
    screen.at = QPoint(1285, 400);
    dock.TimerDetectTimer();
    EXPECT_EQ(slide(true), (std::vector<int>{1280 - 40, 1280}));
}

// --- The user's move ---

TEST_F(Docking, NoSlideRunsWhileTheUserHoldsTheWindowAndAMovedWindowCountsAsShown) {
    dock.RestorePosition({40, 100, 300, 500, 3});
    screen.at = QPoint(1915, 300);
    dock.TimerDetectTimer();
    ASSERT_TRUE(roll.active) << "the pointer on the strip starts the slide out";
    dock.OnWindowHeld();
    dock.OnEnterSizeMove();
    EXPECT_FALSE(roll.active);
    EXPECT_FALSE(detect.active);
    // A click that moves nothing lets the slide go on.
    dock.OnExitSizeMove();
    EXPECT_TRUE(roll.active);
    dock.OnWindowHeld();
    dock.OnEnterSizeMove();
    EXPECT_FALSE(roll.active);

    // Dropped at the left edge, with the pointer on it: docked there, watching the pointer, not rolled in.
    place({-20, 300, 300, 500});
    screen.at = QPoint(100, 310);
    dock.OnExitSizeMove();
    EXPECT_EQ(dock.rollType(), 1);
    EXPECT_FALSE(dock.rolled());
    EXPECT_TRUE(detect.active);
    screen.at = QPoint(1000, 600);
    dock.TimerDetectTimer();
    EXPECT_TRUE(roll.active) << "the pointer left it: it rolls in at the new edge";
    slide(true);
    EXPECT_EQ(window.frame.x(), -290);
}

TEST_F(Docking, ARolledInWindowStaysRolledInAfterAClickButNotAfterAMove) {
    dock.RestorePosition({40, 100, 300, 500, 1});
    dock.OnEnterSizeMove();
    dock.OnExitSizeMove();
    EXPECT_TRUE(dock.rolled());
    EXPECT_TRUE(detect.active);

    // Taken by what shows of it and dragged down along the edge: in view, where the pointer leaving it rolls it in.
    dock.OnEnterSizeMove();
    place({-250, 400, 300, 500});
    dock.OnExitSizeMove();
    EXPECT_FALSE(dock.rolled());
    EXPECT_EQ(dock.rollType(), 1);
}

TEST_F(Docking, ASlideWithinAMoveTheWindowSystemReportedLeavesTheWindowWaitingForThePointer) {
    // The window manager's answer to the program's last move comes late, and so seems the user's move; the
    // tray brings the window out before it ends.
    dock.RestorePosition({40, 100, 300, 500, 1});
    dock.OnEnterSizeMove();
    screen.at = QPoint(900, 300);
    dock.ShowFromTray();
    EXPECT_EQ(slide(true), (std::vector<int>{-40, 0}));
    dock.OnExitSizeMove();
    EXPECT_TRUE(dock.rolled());
    dock.TimerDetectTimer();
    EXPECT_FALSE(roll.active) << "the window went back before the pointer had passed over it";
    EXPECT_EQ(window.frame.x(), 0);
}

// --- Several monitors ---

// Monitor A of 1280 by 1024 is the primary; B of 1024 by 768 stands at its right, their tops level. A's right
// edge is shared with B down to 768, outer below; B's bottom edge is outer.
const QRect kMonitorA(0, 0, 1280, 1024);
const QRect kMonitorB(1280, 0, 1024, 768);

class TwoMonitors : public Docking {
  protected:
    void SetUp() override {
        screen.primary = kMonitorA;
        screen.others = {kMonitorB};
    }
};

struct MonitorEdgeCase {
    QRect window;
    int edge;
    // Whether the end of the user's move there watches the pointer.
    bool watch;
};

class DockMonitorEdge : public TwoMonitors, public ::testing::WithParamInterface<MonitorEdgeCase> {};

TEST_P(DockMonitorEdge, TheWindowDocksAtTheOuterEdgesOfTheMonitorItStandsOn) {
    const MonitorEdgeCase& c = GetParam();
    place(c.window);
    EXPECT_EQ(dock.GetDockEdge(), c.edge);
    detect.active = !c.watch;
    dock.OnExitSizeMove();
    EXPECT_EQ(dock.rollType(), c.edge);
    EXPECT_EQ(detect.active, c.watch);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Docking, DockMonitorEdge, ::testing::Values(
    MonitorEdgeCase{{1905, 100, 400, 520}, 3, true},     // B's right edge, a unit beyond it
    MonitorEdgeCase{{1894, 100, 400, 520}, 3, false},
    MonitorEdgeCase{{1500, 1, 400, 520}, 2, true},       // B's top edge
    MonitorEdgeCase{{1500, 100, 400, 520}, 0, false},    // B's middle
    MonitorEdgeCase{{1500, 300, 400, 520}, 4, true},     // hanging below B, where no monitor shows it
    MonitorEdgeCase{{880, 100, 400, 520}, 0, false},     // against A's right edge, which B shares
    MonitorEdgeCase{{1100, 100, 400, 520}, 0, false},    // across the shared edge, mostly on B
    MonitorEdgeCase{{1100, 1, 400, 520}, 2, true},       // across it at the top: B's top edge
    MonitorEdgeCase{{997, 800, 280, 200}, 3, false},     // A's right edge below B is outer
    MonitorEdgeCase{{1002, 800, 280, 200}, 3, true},
    MonitorEdgeCase{{1, 100, 400, 520}, 1, true}));      // A's own edges as on one monitor
// clang-format on

TEST_P(DockSlide, RollsInAndOutTheSameAtTheEdgesOfAMonitorBesideThePrimary) {
    // The slides of the primary's table, on a monitor right of a primary as high as it.
    const SlideCase& c = GetParam();
    const QPoint shift(1280, 0);
    screen.others = {screen.primary.translated(shift)};
    screen.primary = QRect(0, 0, 1280, 1080);
    const std::vector<int> shifted = [&] {
        std::vector<int> all;
        for (const std::vector<int>* list : {&c.in, &c.out})
            for (int v : *list)
                all.push_back(c.horizontal ? v + shift.x() : v);
        return all;
    }();
    place(c.start.translated(shift));
    screen.at = QPoint(1280 + 960, 540);
    dock.RollIn();
    if (c.start.x() == 0) {
        EXPECT_FALSE(roll.active) << "the left edge is shared with the primary: no slide";
        return;
    }
    ASSERT_TRUE(roll.active);
    std::vector<int> seen = slide(c.horizontal);
    EXPECT_TRUE(dock.rolled());
    screen.at = window.frame.intersected(screen.others.front()).center();
    dock.TimerDetectTimer();
    const std::vector<int> out = slide(c.horizontal);
    seen.insert(seen.end(), out.begin(), out.end());
    EXPECT_EQ(seen, shifted);
}

struct MonitorRestoreCase {
    DockPosition saved;
    // Whether B is there at the start.
    bool withB;
    QRect expected;
    int rollType;
};

class DockMonitorRestore : public TwoMonitors, public ::testing::WithParamInterface<MonitorRestoreCase> {};

TEST_P(DockMonitorRestore, ASavedPlaceComesBackOnItsMonitorOrFreeAndCentredWhenItIsGone) {
    const MonitorRestoreCase& c = GetParam();
    if (!c.withB)
        screen.others.clear();
    place({20, 30, 514, 672});
    dock.RestorePosition(c.saved);
    EXPECT_EQ(window.frame, c.expected);
    EXPECT_EQ(dock.rollType(), c.rollType);
    EXPECT_EQ(dock.rolled(), c.rollType != 0);
    EXPECT_EQ(detect.active, c.rollType != 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Docking, DockMonitorRestore, ::testing::Values(
    MonitorRestoreCase{{1500, 100, 400, 520, 0}, true, {1500, 100, 400, 520}, 0},
    MonitorRestoreCase{{2294, 100, 400, 520, 3}, true, {2294, 100, 400, 520}, 3},
    MonitorRestoreCase{{1500, -510, 400, 520, 2}, true, {1500, -510, 400, 520}, 2},
    MonitorRestoreCase{{2294, 600, 400, 520, 3}, true, {2294, 248, 400, 520}, 3},   // kept on B along the edge
    MonitorRestoreCase{{1500, 763, 400, 520, 4}, true, {1500, 763, 400, 520}, 4},
    MonitorRestoreCase{{1270, 100, 400, 520, 3}, true, {440, 252, 400, 520}, 0},    // A's right edge, B beside
    MonitorRestoreCase{{1270, 100, 400, 520, 3}, false, {1270, 100, 400, 520}, 3},
    MonitorRestoreCase{{1500, 100, 400, 520, 0}, false, {440, 252, 400, 520}, 0},   // B gone
    MonitorRestoreCase{{2294, 100, 400, 520, 3}, false, {440, 252, 400, 520}, 0},
    MonitorRestoreCase{{1500, -510, 400, 520, 2}, false, {440, 252, 400, 520}, 0},
    MonitorRestoreCase{{1500, 100, 900, 900, 0}, true, {1500, 100, 900, 672}, 0}));  // too high for B
// clang-format on

TEST_F(TwoMonitors, AMonitorThatGoesOrComesBesideTheEdgeSetsTheWindowFreeOnThePrimary) {
    dock.RestorePosition({2294, 100, 400, 520, 3});
    dock.ScreensChanged();
    EXPECT_EQ(window.frame.topLeft(), QPoint(2294, 100)) << "B is still there";
    screen.others.clear();
    dock.ScreensChanged();
    EXPECT_EQ(window.frame.topLeft(), QPoint(440, 252));
    EXPECT_EQ(dock.rollType(), 0);
    EXPECT_FALSE(detect.active);

    // Docked at A's right edge alone, then B comes beside it.
    dock.RestorePosition({1270, 100, 400, 520, 3});
    screen.others = {kMonitorB};
    dock.ScreensChanged();
    EXPECT_EQ(window.frame.topLeft(), QPoint(440, 252));
    EXPECT_EQ(dock.rollType(), 0);

    // Docked at B's edge while the window is in the tray, where it hears nothing of B going.
    dock.RestorePosition({2294, 100, 400, 520, 3});
    screen.others.clear();
    dock.ShowFromTray();
    EXPECT_FALSE(roll.active);
    EXPECT_EQ(window.frame.topLeft(), QPoint(440, 252));
    EXPECT_EQ(dock.rollType(), 0);
    screen.others = {kMonitorB};

    // Free on B, which goes.
    place({1500, 100, 400, 520});
    dock.ScreensChanged();
    EXPECT_EQ(window.frame.topLeft(), QPoint(1500, 100));
    screen.others.clear();
    dock.ScreensChanged();
    EXPECT_EQ(window.frame.topLeft(), QPoint(440, 252));
}

TEST_F(Docking, APanelThatComesAfterTheWindowWasPlacedMakesItFitTheWorkArea) {
    screen.primary = QRect(0, 0, 800, 600);
    place({143, 10, 514, 580});
    dock.ScreensChanged();
    EXPECT_EQ(window.frame, QRect(143, 10, 514, 580));
    screen.work = QRect(0, 0, 800, 574);
    dock.ScreensChanged();
    EXPECT_EQ(window.frame, QRect(143, 0, 514, 574));
}

// --- The maximised window ---

TEST_F(TwoMonitors, AMaximisedWindowKeepsThePlaceItHadBeforeForTheNextStart) {
    place({200, 100, 514, 672});
    dock.OnEnterSizeMove();
    dock.OnExitSizeMove();
    place({0, 0, 1280, 979});
    window.maximized = true;
    dock.OnEnterSizeMove();
    dock.OnExitSizeMove();
    DockPosition saved = dock.SavePosition();
    EXPECT_EQ(saved.State, 5);
    EXPECT_EQ(saved.Left, 0);
    EXPECT_EQ(saved.Width, 1280);
    ASSERT_TRUE(saved.Normal);
    EXPECT_EQ(*saved.Normal, QRect(200, 100, 514, 672));

    // The next start places the window there, maximises it once the window manager has framed it, and keeps
    // that place while maximised.
    FakeWindow next;
    DockLogic restarted{next, screen, roll, detect, welcome};
    restarted.RestorePosition(saved, false);
    EXPECT_FALSE(next.maximized);
    EXPECT_EQ(next.frame, QRect(200, 100, 514, 672));
    restarted.RestorePosition(saved, true);
    EXPECT_TRUE(next.maximized);
    EXPECT_EQ(next.frame, QRect(200, 100, 514, 672));
    next.frame = QRect(0, 0, 1280, 979);
    restarted.RestorePosition(saved, true);
    EXPECT_EQ(next.frame, QRect(0, 0, 1280, 979)) << "placed again, the maximised window stays";
    EXPECT_EQ(restarted.SavePosition().Normal, saved.Normal);

    // A place before maximising on a monitor that is gone comes back centred, as any free place.
    screen.others.clear();
    FakeWindow third;
    DockLogic again{third, screen, roll, detect, welcome};
    again.RestorePosition({0, 0, 1024, 743, 5, QRect(1500, 10, 514, 672)});
    EXPECT_TRUE(third.maximized);
    EXPECT_EQ(third.frame, QRect(383, 176, 514, 672));
}

// --- Window managers that keep the window on the screen ---

struct ManagerCase {
    const char* name;
    // How much of the window, in tenths, the manager keeps on the screen: openbox keeps one, others all ten.
    int tenthsKept;
};

class DockUnderManager : public Docking, public ::testing::WithParamInterface<ManagerCase> {};

TEST_P(DockUnderManager, EverySlideStillEnds) {
    const int kept = GetParam().tenthsKept;
    window.manager = [this, kept](const QRect& r) {
        const QRect s = screen.primary;
        const int minX = s.x() - r.width() * (10 - kept) / 10;
        const int maxX = s.x() + s.width() - r.width() * kept / 10;
        const int minY = s.y() - r.height() * (10 - kept) / 10;
        const int maxY = s.y() + s.height() - r.height() * kept / 10;
        return QPoint(std::clamp(r.x(), minX, maxX), std::clamp(r.y(), minY, maxY));
    };
    place({703, 204, 514, 672});
    dock.StartWelcome();
    dock.TimerWelcomeTimer();
    welcomeSlide();
    slide(false);
    EXPECT_TRUE(dock.rolled());
    EXPECT_EQ(dock.rollType(), 2);
    EXPECT_EQ(window.frame.y(), -672 * (10 - kept) / 10);

    screen.at = window.frame.intersected(screen.primary).center();
    dock.TimerDetectTimer();
    slide(false);
    EXPECT_EQ(window.frame.y(), 0);

    place({0, 100, 514, 672});
    screen.at = QPoint(1500, 900);
    dock.RollIn();
    slide(true);
    EXPECT_TRUE(dock.rolled());
    EXPECT_EQ(window.frame.x(), -514 * (10 - kept) / 10);
}

INSTANTIATE_TEST_SUITE_P(Docking, DockUnderManager,
                         ::testing::Values(ManagerCase{"KeepsATenth", 1}, ManagerCase{"KeepsItWhole", 10}),
                         [](const auto& info) { return std::string(info.param.name); });

// A manager that keeps the whole window in the work area (a panel of 40 along the bottom) when the program moves
// it, though the user may drag it partly off: a roll-in it refuses ends where it put the window, with no further
// move.
struct KeptCase {
    QRect dropped;
    QPoint kept;
};

class DockKeptOnScreen : public Docking, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(DockKeptOnScreen, ARefusedRollInEndsWhereTheManagerPutTheWindow) {
    screen.work = QRect(0, 0, 1920, 1040);
    window.manager = [this](const QRect& r) { return DockLogic::KeptInArea(r, *screen.work); };
    place(GetParam().dropped);
    screen.at = QPoint(960, 500);
    dock.OnEnterSizeMove();
    dock.OnExitSizeMove();
    dock.TimerDetectTimer();
    ASSERT_TRUE(roll.active);
    slide(true);
    EXPECT_EQ(window.frame.topLeft(), GetParam().kept);
    EXPECT_EQ(window.moves, 1) << "the window was moved again after the manager refused the slide";
    EXPECT_TRUE(dock.rolled());
    EXPECT_TRUE(detect.active);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Docking, DockKeptOnScreen, ::testing::Values(
    KeptCase{{-100, 300, 400, 520}, {0, 300}},
    KeptCase{{500, -100, 400, 520}, {500, 0}},
    KeptCase{{1620, 300, 400, 520}, {1520, 300}},
    KeptCase{{500, 700, 400, 520}, {500, 520}}));
// clang-format on
