// The program and its user session, each case on a display of its own: a second start of the session (also
// from another home folder) shows the first program's window and ends with status 0 without touching a file; a
// program killed outright leaves a lock that the next start takes over; and an X server that goes away while a
// record is being typed ends the program with the record saved. Screenshots are left in the build folder.
#include "PrivateDisplay.h"
#include "ProgramTest.h"
#include "TdmDb.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kWidth = 514;
constexpr int kHeight = 672;

class SessionEndToEnd : public ProgramTest {
  protected:
    void SetUp() override {
        display_ = std::make_unique<PrivateDisplay>(PrivateDisplay::Options{});
        if (!display_->isReady())
            GTEST_SKIP() << display_->error().toStdString();
        x_ = X11Driver(display_->environment());
        ASSERT_NO_FATAL_FAILURE(writeSettings(ProgramProcess::settingsPlacingWindow(QRect(120, 90, kWidth, kHeight)) +
                                              "[UI]\nColorScheme=1\nFontScheme=0\n"));
    }

    void TearDown() override {
        program_.kill();
        display_.reset();
    }

    // Starts the program and waits until its window shows the default database.
    void startOnRecords() {
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                window_ = visibleWindow();
                return x_.windowName(window_) == kTitle + QStringLiteral(" - default");
            },
            kPatience))
            << "the window did not open the default database";
        ASSERT_TRUE(program_.holdsOpen(defaultDatabase()));
    }

    int visibleWindowCount() const { return int(x_.visibleWindows(QStringLiteral("^") + kTitle).size()); }

    std::unique_ptr<PrivateDisplay> display_;
};

} // namespace

TEST_F(SessionEndToEnd, ASecondStartShowsTheFirstWindowAndEndsAndAKilledProgramsLockIsTakenOver) {
    ASSERT_NO_FATAL_FAILURE(startOnRecords());
    x_.focus(window_);
    x_.keys(QStringLiteral("F2"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return visibleWindow().isEmpty(); }, kPatience)) << "F2 did not lock";

    ProgramProcess second;
    ASSERT_TRUE(second.start(home_.path(), x_.environment()));
    EXPECT_EQ(second.waitForExit(kPatience), 0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !visibleWindow().isEmpty(); }, kPatience))
        << "the first program did not show its window";
    x_.screenshot(visibleWindow(), QStringLiteral("session_second_start.png"));
    EXPECT_EQ(visibleWindowCount(), 1);
    EXPECT_TRUE(program_.isRunning());

    // The session is the key, not the home folder: the global keys of two programs would clash on one display.
    QTemporaryDir otherHome;
    ProgramProcess fromOtherHome;
    ASSERT_TRUE(fromOtherHome.start(otherHome.path(), x_.environment(), ProgramProcess::sessionFolder(home_.path())));
    EXPECT_EQ(fromOtherHome.waitForExit(kPatience), 0);
    EXPECT_FALSE(QFileInfo::exists(ProgramProcess::dataFile(otherHome.path(), QString())));
    EXPECT_EQ(visibleWindowCount(), 1);

    // Killed outright, the program leaves its lock behind; the next start finds it stale and runs.
    program_.kill();
    EXPECT_TRUE(QFileInfo::exists(ProgramProcess::sessionFolder(home_.path()) + QStringLiteral("/mirrel.lock")));
    ASSERT_TRUE(QTest::qWaitFor([this] { return visibleWindow().isEmpty(); }, kPatience));
    ASSERT_NO_FATAL_FAILURE(startOnRecords());
    EXPECT_EQ(terminateProgram(), 0);
    EXPECT_FALSE(QFileInfo::exists(ProgramProcess::sessionFolder(home_.path()) + QStringLiteral("/mirrel.lock")));
}

TEST_F(SessionEndToEnd, AnXServerThatGoesAwayLeavesTheTypedRecordSaved) {
    ASSERT_NO_FATAL_FAILURE(startOnRecords());
    x_.focus(window_);
    // The create button of the record list; the new record's editor takes the keys.
    x_.click(QPoint(kWidth - 72, 24), window_);
    const QRect band(0, 70, kWidth, 120);
    const QImage empty = x_.capture(window_).copy(band);
    const QString typed = QStringLiteral("Typed before the X server went away");
    x_.type(typed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return x_.capture(window_).copy(band) != empty; }, kPatience))
        << "the typed text did not show";
    x_.screenshot(window_, QStringLiteral("session_typed_before_x_went_away.png"));

    display_.reset();
    const int exitCode = program_.waitForExit(kPatience);
    EXPECT_FALSE(program_.isRunning());
    EXPECT_NE(exitCode, -1) << "the program crashed or did not end";

    TdmDb after;
    ASSERT_EQ(after.OpenDatabase(defaultDatabase(), QString()), MRR_SUCCESS);
    EXPECT_EQ(after.FDConnectionData().scalar(QStringLiteral("SELECT doc FROM records")).toString(), typed);
}
