// The docking on the real window, offscreen: the saved place and edge at the start, the program's own slides
// apart from the user's moves, a held pointer button that defers the end of a move, Ctrl+F2 and the tray
// bringing a rolled-in window out, and the lock stopping every docking timer.
#include "EventQueue.h"
#include "WindowFixture.h"

#include <QCursor>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdlib>

namespace {

// The docking base alone, counting the user's moves as the window base reports them.
class ProbeDock : public TfrmDock {
  public:
    using TfrmDock::moveByProgram;
    using TfrmDock::TfrmDock;

    void OnEnterSizeMove() override {
        ++enters;
        TfrmDock::OnEnterSizeMove();
    }
    void OnExitSizeMove() override {
        ++exits;
        TfrmDock::OnExitSizeMove();
    }

    int enters = 0;
    int exits = 0;
    bool held = false;

    using TfrmDock::echoingForTest;

    // How often the end of a move has looked at the pointer's buttons.
    mutable int heldChecks = 0;

  protected:
    bool pointerButtonHeld() const override {
        ++heldChecks;
        return held;
    }
};

bool pointerFollows(const QPoint& p) {
    QCursor::setPos(p);
    return QCursor::pos() == p;
}

QRect screenRect() {
    return QGuiApplication::primaryScreen()->geometry();
}

// A place on the screen away from a window docked at the left.
QPoint away() {
    return screenRect().bottomRight() - QPoint(5, 5);
}

// Where the window stands rolled in at the left: 10 units of its frame on the screen.
int rolledInLeft(const QWidget& window) {
    return 10 - window.frameGeometry().width();
}

} // namespace

class DockedWindow : public WindowFixture {
  protected:
    void SetUp() override {
        if (!pointerFollows(QPoint(1, 1)))
            GTEST_SKIP() << "this platform does not move the pointer";
        QCursor::setPos(away());
    }

    void TearDown() override {
        if (probe) {
            probe->FormDestroy();
            probe.reset();
        }
        WindowFixture::TearDown();
    }

    ProbeDock& startProbe(const QByteArray& position) {
        writeSettings(laterRun("[Position]\n" + position));
        probe = std::make_unique<ProbeDock>(desktop.platform());
        probe->FormCreate();
        probe->show();
        QApplication::processEvents();
        return *probe;
    }

    // Waits until the window base takes a move that the window system reports at a place the program never asked
    // for as the user's.
    static void letEchoesPass(const ProbeDock& dock) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dock.echoingForTest(); }, 10000));
    }

    std::unique_ptr<ProbeDock> probe;
};

TEST_F(DockedWindow, ARolledInStartLeavesTheStripAndWatchesThePointer) {
    writeSettings(laterRun("[Position]\nLeft=40\nTop=50\nWidth=400\nHeight=520\nState=1\n"));
    start();
    EXPECT_EQ(form->frameGeometry().topLeft(), QPoint(10 - form->frameGeometry().width(), 50));
    EXPECT_EQ(form->size(), QSize(400, 520));
    EXPECT_TRUE(form->TimerDetect->isActive());
    EXPECT_TRUE(form->dock().rolled());
}

TEST_F(DockedWindow, ARolledInStartWithASizeTooLargeUsesTheSizeItKept) {
    writeSettings(laterRun("[Position]\nLeft=40\nTop=50\nWidth=5000\nHeight=520\nState=1\n"));
    start();
    EXPECT_EQ(form->size(), QSize(514, 520));
    EXPECT_EQ(form->frameGeometry().x(), rolledInLeft(*form));
}

TEST_F(DockedWindow, TheProgramsOwnSlidesAreNotTheUsersMoves) {
    ProbeDock& dock = startProbe("Left=40\nTop=50\nWidth=300\nHeight=400\nState=1\n");
    ASSERT_EQ(dock.x(), rolledInLeft(dock));
    QCursor::setPos(QPoint(5, 200));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dock.x() == 0; }, 10000)) << "the window did not roll out";
    QCursor::setPos(away());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dock.dock().rolled(); }, 10000)) << "the window did not roll in";
    EXPECT_EQ(dock.x(), rolledInLeft(dock));
    // The window system's answers to the slide are handled: one taken for the user's move would have begun one.
    ASSERT_TRUE(drainEventQueue(2));
    EXPECT_EQ(dock.enters, 0);
    EXPECT_EQ(dock.exits, 0);

    // The window system moving the window on its own is the user's move; its end finds the edge.
    ASSERT_NO_FATAL_FAILURE(letEchoesPass(dock));
    dock.windowHandle()->setPosition(0, 120);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dock.enters == 1; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dock.exits == 1; }, 10000));
    EXPECT_EQ(dock.dock().rollType(), 1);
    EXPECT_TRUE(dock.TimerDetect->isActive());
}

TEST_F(DockedWindow, AHeldPointerButtonDefersTheEndOfTheUsersMove) {
    ProbeDock& dock = startProbe("Left=300\nTop=50\nWidth=300\nHeight=400\nState=0\n");
    ASSERT_NO_FATAL_FAILURE(letEchoesPass(dock));
    dock.held = true;
    dock.windowHandle()->setPosition(320, 60);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dock.enters == 1; }, 10000));
    // The move's stillness has run out twice with the button held.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dock.heldChecks >= 2; }, 10000));
    EXPECT_EQ(dock.exits, 0) << "the move ended while the button was held";
    dock.held = false;
    EXPECT_TRUE(QTest::qWaitFor([&] { return dock.exits == 1; }, 10000));
    EXPECT_EQ(dock.enters, 1);
}

TEST_F(DockedWindow, CtrlF2AndTheTrayBringARolledInWindowOut) {
    writeSettings(laterRun("[Position]\nLeft=40\nTop=50\nWidth=400\nHeight=520\nState=1\n"));
    start();
    const int rolledIn = form->x();
    desktop.input.release(GlobalKey::F2, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->x() == 0; }, 10000)) << "Ctrl+F2 left the window rolled in";
    EXPECT_TRUE(form->dock().rolled()) << "with the pointer elsewhere, it waits for the pointer to pass";

    // The pointer passes over it and leaves: it rolls in again.
    QCursor::setPos(QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->dock().rolled() && !form->TimerRoll->isActive(); }, 10000))
        << "the pointer was not seen over it";
    QCursor::setPos(away());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->x() == rolledIn && form->dock().rolled(); }, 10000));

    desktop.tray.click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->x() == 0; }, 10000)) << "the tray left the window rolled in";
}

TEST_F(DockedWindow, TheLockStopsEveryDockingTimerAndCtrlF2BringsTheWindowBackFree) {
    start();
    ASSERT_TRUE(form->TimerWelcome->isActive()) << "the first run starts the welcome slide";
    desktop.input.release(GlobalKey::F2);
    ASSERT_TRUE(form->isLocked());
    EXPECT_FALSE(form->TimerWelcome->isActive());
    EXPECT_FALSE(form->TimerRoll->isActive());
    EXPECT_FALSE(form->TimerDetect->isActive());

    desktop.input.release(GlobalKey::F2, true);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->pos(), TWinForm::CenteredTopLeft(screenRect(), form->frameGeometry().size()));
    EXPECT_EQ(form->dock().rollType(), 0);
    form->FormSaveState();
    EXPECT_EQ(settings().readInteger(QStringLiteral("Position"), QStringLiteral("State"), -1), 0);
}

TEST_F(DockedWindow, ARolledInWindowSavesItsEdgeAndTheNextStartRestoresItRolledIn) {
    ProbeDock& dock = startProbe("Left=40\nTop=50\nWidth=300\nHeight=400\nState=0\n");
    dock.RollIn();
    EXPECT_FALSE(dock.TimerRoll->isActive()) << "a free window does not slide";
    dock.moveByProgram(QPoint(0, 50));
    dock.RollIn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dock.dock().rolled(); }, 10000));
    dock.FormSaveState();
    const IniFile ini = settings();
    EXPECT_EQ(ini.readInteger(QStringLiteral("Position"), QStringLiteral("State"), -1), 1);
    // Where the frame stands: the offscreen platform answers a move that puts the window's inner corner left of
    // its frame's width by moving the window that much to the right, sooner or later on a busy machine.
    const int left = ini.readInteger(QStringLiteral("Position"), QStringLiteral("Left"), 0);
    EXPECT_EQ(left, dock.frameGeometry().x());
    EXPECT_LE(std::abs(left - rolledInLeft(dock)), 2) << left;
}
