// The window base of the program under real window managers, each case on a display of its own with a tray host:
// minimising hides the window into the tray and the tray brings it back as it was (on top, out of the taskbar, at
// the same place), a saved position far off every screen comes back centred, and closing a dialog gives the
// keyboard back to the window, and un-maximising after a maximised restart takes the window back to where it stood
// before; under a window manager that builds its frames in two steps, the window takes its place by the finished
// frame. Screenshots of the steps are left in the build folder for a person to look at.
#include "ManagedDisplayTest.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Manager = PrivateDisplay::WindowManager;

class WindowManagerEndToEnd : public ManagedDisplayTest, public ::testing::WithParamInterface<Manager> {
  protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startDisplay(GetParam())); }

    void TearDown() override {
        if (other_.state() != QProcess::NotRunning) {
            other_.kill();
            other_.waitForFinished(5000);
        }
        ManagedDisplayTest::TearDown();
    }

    QString rootProperty(const QString& property) const {
        return x_.run(QStringLiteral("xprop"), {QStringLiteral("-root"), property});
    }

    bool activeWindowIsProgram() const {
        const QString active = rootProperty(QStringLiteral("_NET_ACTIVE_WINDOW"));
        return active.section(QLatin1Char('#'), 1).trimmed().toULongLong(nullptr, 16) == window_.toULongLong();
    }

    void screenshot(const char* step) const { ManagedDisplayTest::screenshot(QStringLiteral("window"), step); }

    QProcess other_;
};

class MinimiseEndToEnd : public WindowManagerEndToEnd {};
class DialogEndToEnd : public WindowManagerEndToEnd {};

// On one X screen split into two monitors, A (the primary) and B at its right.
class MaximiseEndToEnd : public WindowManagerEndToEnd {
  protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startTwoMonitors(GetParam())); }

    bool maximised() const {
        return xprop(window_, QStringLiteral("_NET_WM_STATE")).contains(QLatin1String("_NET_WM_STATE_MAXIMIZED_VERT"));
    }
};

// Under a window manager of the test's own that holds the window in the corner of a frame half built, then
// moves it into place and publishes the frame's sides, as openbox does when the machine is busy.
class HalfBuiltFrameEndToEnd : public ManagedDisplayTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startDisplay(Manager::None));
        framer_.setProcessEnvironment(x_.environment());
        framer_.start(QStringLiteral(MIRREL_HALF_FRAMING_MANAGER), {});
        ASSERT_TRUE(waitFor([this] {
            framer_.waitForReadyRead(50);
            return framer_.canReadLine() || framer_.state() == QProcess::NotRunning;
        }));
        ASSERT_EQ(framer_.readLine().trimmed(), "ready") << framer_.readAllStandardError().toStdString();
    }

    void TearDown() override {
        ManagedDisplayTest::TearDown();
        framer_.kill();
        framer_.waitForFinished(5000);
    }

    QProcess framer_;
};

} // namespace

TEST_P(MinimiseEndToEnd, MinimisingHidesTheWindowToTheTrayAndTheTrayBringsItBackAsItWas) {
    ASSERT_NO_FATAL_FAILURE(writeSettings(ProgramProcess::settingsPlacingWindow(QRect(300, 200, 400, 520))));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(waitFrame([](const QRect& f) { return f.topLeft() == QPoint(300, 200); })) << frame().y();
    const QRect before = frame();

    // A minimise request, as the title bar's button sends it.
    x_.xdotool({QStringLiteral("windowminimize"), window_});
    // Withdrawn by the program: the window manager has dropped its state list.
    ASSERT_TRUE(waitFor([this] {
        return !viewable() && !xprop(window_, QStringLiteral("_NET_WM_STATE")).contains(QLatin1Char('='));
    })) << "the window was not hidden";
    QElapsedTimer clock;
    clock.start();
    while (!clock.hasExpired(800)) {
        ASSERT_FALSE(viewable()) << "the hidden window was mapped again";
        QTest::qWait(50);
    }
    screenshot("minimised");

    ASSERT_NO_FATAL_FAILURE(clickTrayIcon());
    ASSERT_TRUE(waitFor([this] { return viewable(); })) << "the tray did not bring the window back";
    EXPECT_TRUE(waitFrame([&](const QRect& f) { return f == before; })) << "it came back elsewhere";
    const QString states = xprop(window_, QStringLiteral("_NET_WM_STATE"));
    EXPECT_TRUE(states.contains(QLatin1String("_NET_WM_STATE_ABOVE"))) << states.toStdString();
    EXPECT_TRUE(states.contains(QLatin1String("_NET_WM_STATE_SKIP_TASKBAR"))) << states.toStdString();

    // Another program's window opened over it stays below it: the corner of the header that the other window
    // would cover keeps its picture. (fluxbox's stacking list does not follow its layers.)
    const QRect covered(20, 0, 40, 48);
    QImage corner;
    ASSERT_TRUE(waitFor([&] {
        const QImage now = x_.capture(window_).copy(covered);
        const bool still = !corner.isNull() && now == corner;
        corner = now;
        return still;
    })) << "the header kept changing";
    other_.setProcessEnvironment(x_.environment());
    other_.start(QStringLiteral("xmessage"),
                 {QStringLiteral("-name"), QStringLiteral("another"), QStringLiteral("-geometry"),
                  QStringLiteral("500x400+320+220"), QStringLiteral("another program")});
    ASSERT_TRUE(other_.waitForStarted(5000));
    ASSERT_TRUE(waitFor([this] { return !x_.visibleWindow(QStringLiteral("^another$")).isEmpty(); }))
        << "the other program's window did not show";
    // A manager may stack the new window on top for a moment before it puts it in its layer.
    EXPECT_TRUE(waitFor([&] { return x_.capture(window_).copy(covered) == corner; }))
        << "the other program's window covers it";
    screenshot("back_from_tray");
}

TEST_P(WindowManagerEndToEnd, ASavedPositionFarOffEveryScreenComesBackCentred) {
    for (const QRect& saved :
         {QRect(-2147483647 - 1, 2147483000, 400, 520), QRect(2147483000, -2147483647 - 1, 400, 520)}) {
        ASSERT_NO_FATAL_FAILURE(writeSettings(ProgramProcess::settingsPlacingWindow(saved)));
        ASSERT_NO_FATAL_FAILURE(startProgram());
        EXPECT_TRUE(waitFrame([](const QRect& f) {
            return std::abs(f.center().x() - 640) <= 2 && std::abs(f.center().y() - 512) <= 2;
        })) << "saved at "
            << saved.x() << ", " << saved.y() << " it stands at " << frame().x() << ", " << frame().y();
        EXPECT_EQ(terminateProgram(), 0);
    }
}

TEST_P(MaximiseEndToEnd, UnMaximisingAfterAMaximisedRestartTakesTheWindowBackToItsPlaceBefore) {
    ASSERT_NO_FATAL_FAILURE(writeSettings(ProgramProcess::settingsPlacingWindow(QRect(200, 100, 514, 672))));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(settled([](const QRect& f) { return std::abs(f.x() - 200) <= 2 && std::abs(f.y() - 100) <= 2; }))
        << frame().x() << ", " << frame().y();
    const QRect before = frame();
    x_.setMaximized(window_, true);
    ASSERT_TRUE(waitFor([this] { return maximised() && frame().width() >= 1280; })) << "the window was not maximised";
    EXPECT_EQ(terminateProgram(), 0);

    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(waitFor([this] { return maximised() && frame().width() >= 1280; })) << "it did not come back maximised";
    screenshot("maximised_restart");
    x_.setMaximized(window_, false);
    EXPECT_TRUE(settled([&](const QRect& f) { return f == before; }))
        << "un-maximised at " << frame().x() << ", " << frame().y() << " " << frame().width() << "x" << frame().height()
        << " rather than " << before.x() << ", " << before.y();
}

TEST_F(HalfBuiltFrameEndToEnd, TheWindowTakesItsSavedPlaceByTheFinishedFrame) {
    // The window tree of the half-built frame gives sides of 0 at the left and top: a place taken by it puts the
    // window where its frame belongs, and the frame a title bar higher.
    ASSERT_NO_FATAL_FAILURE(writeSettings(ProgramProcess::settingsPlacingWindow(QRect(400, 300, 400, 520))));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    EXPECT_TRUE(settled([](const QRect& f) { return f.topLeft() == QPoint(400, 300); }))
        << "it stands at " << frame().x() << ", " << frame().y();
}

TEST_P(DialogEndToEnd, ClosingADialogGivesTheKeyboardBackToTheWindow) {
    ASSERT_NO_FATAL_FAILURE(writeSettings(ProgramProcess::settingsPlacingWindow(QRect(300, 100, 514, 672))));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(waitFor([this] { return program_.holdsOpen(defaultDatabase()); }));

    // The drawer's "open database" button opens a file dialog; Escape closes it.
    x_.click(QPoint(24, 24), window_);
    ASSERT_TRUE(waitFor([this] { return activeWindowIsProgram(); }));
    // The drawer has slid in once its folder button, drawn in orange, shows.
    ASSERT_TRUE(waitFor([this] {
        const QColor c = x_.capture(window_).pixelColor(88, 88);
        return c.red() > 180 && c.green() > 120 && c.blue() < 120;
    })) << "the drawer did not open";
    const QStringList before = x_.visibleWindows(QStringLiteral("."));
    x_.click(QPoint(88, 88), window_);
    QString dialog;
    ASSERT_TRUE(waitFor([&] {
        for (const QString& id : x_.visibleWindows(QStringLiteral(".")))
            if (!before.contains(id))
                dialog = id;
        return !dialog.isEmpty();
    })) << "no dialog opened";
    ASSERT_TRUE(waitFor([&] {
        return rootProperty(QStringLiteral("_NET_ACTIVE_WINDOW"))
                   .section(QLatin1Char('#'), 1)
                   .trimmed()
                   .toULongLong(nullptr, 16) == dialog.toULongLong();
    }));
    x_.keys(QStringLiteral("Escape"));
    ASSERT_TRUE(waitFor([&] { return !x_.visibleWindows(QStringLiteral(".")).contains(dialog); }));
    EXPECT_TRUE(waitFor([this] { return activeWindowIsProgram(); }))
        << "the window is not active: " << rootProperty(QStringLiteral("_NET_ACTIVE_WINDOW")).toStdString();
    EXPECT_EQ(x_.xdotool({QStringLiteral("getwindowfocus")}).trimmed(), window_);
    screenshot("dialog_closed");
}

INSTANTIATE_TEST_SUITE_P(Desktop, MinimiseEndToEnd, ::testing::Values(Manager::Openbox, Manager::Fluxbox),
                         [](const auto& info) { return ManagedDisplayTest::managerTitle(info.param); });
INSTANTIATE_TEST_SUITE_P(Desktop, WindowManagerEndToEnd, ::testing::Values(Manager::Openbox),
                         [](const auto& info) { return ManagedDisplayTest::managerTitle(info.param); });
INSTANTIATE_TEST_SUITE_P(Desktop, DialogEndToEnd, ::testing::Values(Manager::Openbox),
                         [](const auto& info) { return ManagedDisplayTest::managerTitle(info.param); });
INSTANTIATE_TEST_SUITE_P(Desktop, MaximiseEndToEnd, ::testing::Values(Manager::Openbox, Manager::Fluxbox),
                         [](const auto& info) { return ManagedDisplayTest::managerTitle(info.param); });
