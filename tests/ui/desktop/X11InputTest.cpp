// The X11 services against a real X server (the display scripts/test starts): raw key and button events sent
// through XTEST by xdotool, and the screen-saver idle time.
#include "desktop/X11IdleSource.h"
#include "desktop/X11InputMonitor.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The X tests run only with both: DISPLAY naming an X server and a non-empty xdotool path compiled
// in as MIRREL_XDOTOOL.
bool haveDisplayAndXdotool() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") && QString::fromLatin1(MIRREL_XDOTOOL).size() > 0;
}

// A failed start or a nonzero exit status fails the test, but the assertion returns only from this
// helper, so the calling test goes on.
void xdotool(const QStringList& args) {
    ASSERT_EQ(QProcess::execute(QString::fromLatin1(MIRREL_XDOTOOL), args), 0) << args.join(' ').toStdString();
}

// Gives the same text the expected lists use: F2 with ctrl gives "F2+ctrl". Any key other than F1
// is written as F2.
QString describe(GlobalKey key, bool ctrl) {
    return QString::fromLatin1(key == GlobalKey::F1 ? "F1" : "F2") + (ctrl ? "+ctrl" : "");
}

} // namespace

// Each command is one xdotool argument list, run in order. The expected list holds the described
// releases, with "left" for the left button.
struct RawCase {
    std::vector<QStringList> commands;
    QStringList expected;
};

class X11RawInput : public ::testing::TestWithParam<RawCase> {};

TEST_P(X11RawInput, ReportsReleasesOfF1F2AndTheLeftButtonOnly) {
    if (!haveDisplayAndXdotool())
        GTEST_SKIP() << "needs an X display and xdotool";
    X11InputMonitor monitor;
    ASSERT_TRUE(monitor.start());
    QStringList seen;
    QObject::connect(&monitor, &InputMonitor::keyReleased,
                     [&](GlobalKey key, bool ctrl) { seen.append(describe(key, ctrl)); });
    QObject::connect(&monitor, &InputMonitor::leftButtonReleased, [&] { seen.append(QStringLiteral("left")); });
    for (const QStringList& command : GetParam().commands)
        xdotool(command);
    // A marker key closes the sequence: every event before it has arrived once the marker has.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+F1")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.endsWith(QStringLiteral("F1+ctrl")); }, 10000))
        << seen.join(',').toStdString();
    // Drops the marker so that only the case's own events are compared. For F3 then "a", seen is
    // then empty.
    seen.removeLast();
    EXPECT_EQ(seen, GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(X11, X11RawInput, ::testing::Values(
    RawCase{{{"key", "F2"}}, {"F2"}},
    RawCase{{{"key", "ctrl+F2"}}, {"F2+ctrl"}},
    RawCase{{{"keydown", "ctrl"}, {"key", "F2"}, {"keyup", "ctrl"}}, {"F2+ctrl"}},
    RawCase{{{"keydown", "F2"}, {"key", "ctrl"}, {"keyup", "F2"}}, {"F2"}},
    RawCase{{{"key", "shift+F2"}}, {"F2"}},
    RawCase{{{"key", "F1"}}, {"F1"}},
    RawCase{{{"key", "F3"}, {"key", "a"}}, {}},
    RawCase{{{"click", "1"}}, {"left"}},
    RawCase{{{"click", "3"}, {"click", "4"}, {"click", "5"}}, {}}));
// clang-format on

TEST(X11Idle, InputResetsTheIdleTime) {
    if (!haveDisplayAndXdotool())
        GTEST_SKIP() << "needs an X display and xdotool";
    X11IdleSource idle;
    ASSERT_TRUE(idle.isAvailable());
    // Two different points make the pointer move at least once, even if it already stood at 10,10.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("10"), QStringLiteral("10")});
    xdotool({QStringLiteral("mousemove"), QStringLiteral("20"), QStringLiteral("20")});
    // Under 5000 ms means the moves just sent reset the idle time, with room left for a slow
    // machine.
    EXPECT_LT(idle.idleMilliseconds(), 5000u);
}
