// The program itself on the test display: a fresh home's first run, a later run on the default database, F2
// pressed while another program has the focus, Ctrl+F2 and the lock password, and exit by SIGTERM. Keys and
// the pointer go through XTEST (xdotool), as a user's would; the tray host is the one scripts/test starts.
// Screenshots of each step are left in the build folder for a person to look at.
#include "MrGlobal.h"
#include "TdmDb.h"
#include "TempHome.h"
#include "desktop/IniFile.h"
#include "desktop/XdgAutostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The window title every search anchors on. visibleWindow matches it only as a prefix, so the same
// search still finds the window once a database name is added to the title.
const QString kTitle = QStringLiteral("米瑞尔");

// Answers the program's standard output, or an empty string when it has not finished within ten
// seconds. Callers read an empty answer as "nothing found", never as an error.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Every key press, focus change and window query goes through this. An xdotool that hangs or fails
// therefore shows up as empty answers and failed waits, not as an exception.
QString xdotool(const QStringList& args) {
    return run(QString::fromLatin1(MIRREL_XDOTOOL), args);
}

class EndToEnd : public ::testing::Test {
  protected:
    // Skips the test rather than failing it away from the display that scripts/test sets up. It
    // also makes the screenshot folder before any step writes into it.
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || QString::fromLatin1(MIRREL_XDOTOOL).isEmpty())
            GTEST_SKIP() << "needs the X display and xdotool that scripts/test provides";
        QDir().mkpath(QStringLiteral(MIRREL_SCREENSHOT_DIR));
    }

    // Kills whatever a failed assertion left running, so a stuck program or xmessage cannot
    // outlive its test. Otherwise the next test's window search could find the leftover window.
    void TearDown() override {
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished(5000);
        }
        if (other_.state() != QProcess::NotRunning) {
            other_.kill();
            other_.waitForFinished(5000);
        }
    }

    // Paths in the temporary home's Documents/mirrel folder, where the program keeps its settings
    // and its default database.
    QString dataFile(const QString& name) const { return home_.filePath(QStringLiteral("Documents/mirrel/") + name); }
    QString settingsPath() const { return dataFile(QStringLiteral("mirreld.ini")); }
    QString defaultDatabase() const { return dataFile(QStringLiteral("default.mrdbx")); }

    // Points HOME at the temporary home and removes the XDG overrides, so the program's settings,
    // data and autostart entry land under home_ and not in the runner's home. QT_QPA_PLATFORM is
    // removed so that a platform set for the test process does not carry over and the program uses
    // the X display.
    void startProgram() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home_.path());
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        program_.setProcessEnvironment(env);
        program_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program_.start(QStringLiteral(MIRREL_PROGRAM), {});
        ASSERT_TRUE(program_.waitForStarted(5000));
        // Starting counts as done only once a visible window with the title exists, waiting up to
        // 15 s. A process that merely started is not enough for the window checks that follow.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !visibleWindow().isEmpty(); }, 15000))
            << "the window did not appear";
    }

    // Ends the program as a session would, and answers its exit code.
    int terminateProgram() {
        program_.terminate();
        if (!program_.waitForFinished(15000))
            return -1;
        // A crash, a kill or not ending within 15 s all give -1, so an expected 0 passes only on
        // an ordinary exit with code 0.
        return program_.exitStatus() == QProcess::NormalExit ? program_.exitCode() : -1;
    }

    // Answers the id of the first visible window whose name begins with the title, or an empty
    // string when there is none. The caret keeps out windows whose names only contain the title
    // further on.
    QString visibleWindow() const {
        return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                        QStringLiteral("^") + kTitle})
            .section(QLatin1Char('\n'), 0, 0)
            .trimmed();
    }

    QString windowName(const QString& id) const { return xdotool({QStringLiteral("getwindowname"), id}).trimmed(); }

    // Reads the KEY=value lines of --shell output. The optional minus sign lets a window partly
    // off the left or top edge parse, and a key that is absent reads as 0. For example, X=30,
    // Y=40, WIDTH=420 and HEIGHT=560 give QRect(30, 40, 420, 560).
    QRect windowGeometry(const QString& id) const {
        const QString shell = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
        auto value = [&](const char* key) {
            const QRegularExpression re(QStringLiteral("%1=(-?\\d+)").arg(QLatin1String(key)));
            return re.match(shell).captured(1).toInt();
        };
        return QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
    }

    // Expects a reply of the form "width height". Any other reply gives an invalid QSize.
    static QSize screenSize() {
        const QStringList wh = xdotool({QStringLiteral("getdisplaygeometry")}).trimmed().split(QLatin1Char(' '));
        return wh.size() == 2 ? QSize(wh[0].toInt(), wh[1].toInt()) : QSize();
    }

    // Searches the whole xwininfo tree for a window named mirrel whose instance and class are both
    // mirrel. The tests take that window as the tray icon.
    static bool trayIconShown() {
        static const QRegularExpression icon(QStringLiteral("\"mirrel\": \\(\"mirrel\" \"mirrel\"\\)"));
        return icon.match(run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}))
            .hasMatch();
    }

    // Whether the program holds the database file open, from its open file descriptors.
    bool databaseHeldOpen() const {
        // The canonical path resolves links so that it compares equal to the targets of /proc fd
        // links. When the database is missing the target is empty, and the check below then never
        // matches.
        const QString target = QFileInfo(defaultDatabase()).canonicalFilePath();
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(program_.processId()));
        for (const QFileInfo& fd : fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            if (!target.isEmpty() && fd.symLinkTarget() == target)
                return true;
        }
        return false;
    }

    // Saves a window's image with ImageMagick's import when import is on the PATH and does nothing
    // otherwise. Missing tooling thus never fails a test. The name is placed in
    // MIRREL_SCREENSHOT_DIR.
    static void screenshot(const QString& window, const char* name) {
        if (QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
            return;
        run(QStringLiteral("import"),
            {QStringLiteral("-window"), window, QStringLiteral(MIRREL_SCREENSHOT_DIR "/") + QString::fromLatin1(name)});
    }

    // Sends an xdotool key expression, such as "ctrl+F2", to whichever window has the focus at
    // that moment.
    static void keys(const QString& keys) { xdotool({QStringLiteral("key"), keys}); }

    // Declared before the two processes so that it is destroyed after them. The folder therefore
    // outlives any process that was still using it.
    TempHome home_;
    QProcess program_;
    QProcess other_;
};

} // namespace

TEST_F(EndToEnd, AFirstRunShowsTheHelpAndALaterRunOpensTheDefaultDatabase) {
    startProgram();
    const QString first = visibleWindow();
    // Centred until the welcome slide starts a second after the start.
    const QRect frame = windowGeometry(first);
    const QSize screen = screenSize();
    // QRect::center rounds down. A 420-wide frame at x=302 on a 1024-wide screen has its centre at
    // 511, not 512, which is why the check allows one pixel.
    EXPECT_LE(std::abs(frame.center().x() - screen.width() / 2), 1) << frame.x();
    EXPECT_LE(std::abs(frame.center().y() - screen.height() / 2), 1) << frame.y();
    screenshot(first, "first_run_help.png");
    EXPECT_EQ(windowName(first), kTitle);
    // The window must carry the skip-taskbar state, leaving the tray icon as its only handle.
    EXPECT_TRUE(run(QStringLiteral("xprop"), {QStringLiteral("-id"), first, QStringLiteral("_NET_WM_STATE")})
                    .contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));
    EXPECT_TRUE(QTest::qWaitFor([] { return trayIconShown(); }, 5000));
    // With a fallback of true, only a FirstRun value actually written as 0 makes this pass.
    EXPECT_FALSE(IniFile(settingsPath()).readBool(QStringLiteral("Mirrel"), QStringLiteral("FirstRun"), true));
    XdgAutostart autostart(QStringLiteral("mirrel"), QStringLiteral("Mirrel"));
    // The first run registers the program for autostart under the program's own resolved path.
    EXPECT_EQ(autostart.read(), QFileInfo(QStringLiteral(MIRREL_PROGRAM)).canonicalFilePath());
    EXPECT_FALSE(QFileInfo::exists(defaultDatabase()));

    EXPECT_EQ(terminateProgram(), 0);
    EXPECT_FALSE(IniFile(settingsPath()).hasKey(QStringLiteral("UI"), QStringLiteral("FontScheme")));

    startProgram();
    // On the second start the title gains " - default" once the default database has opened, so
    // the test waits on the title for up to 10 s.
    ASSERT_TRUE(QTest::qWaitFor([this] { return windowName(visibleWindow()) == kTitle + QStringLiteral(" - default"); },
                                10000));
    screenshot(visibleWindow(), "later_run_records.png");
    // The descriptor check shows that the database file is really open, not only named in the
    // title.
    EXPECT_TRUE(databaseHeldOpen());

    // SIGTERM ends the program through its save-state steps.
    EXPECT_EQ(terminateProgram(), 0);
    // The settings are read after the exit because the Recent, UI and Position keys are written by
    // the SIGTERM save steps.
    const IniFile ini(settingsPath());
    EXPECT_EQ(ini.readString(QStringLiteral("Recent"), QStringLiteral("db0")), defaultDatabase());
    EXPECT_TRUE(ini.hasKey(QStringLiteral("UI"), QStringLiteral("WaitLockSeconds")));
    EXPECT_TRUE(ini.hasKey(QStringLiteral("Position"), QStringLiteral("State")));
    TdmDb after;
    // The file left behind still opens with an empty password. The lock test later types that same
    // empty password.
    EXPECT_EQ(after.OpenDatabase(defaultDatabase(), QString()), MRR_SUCCESS);
}

TEST_F(EndToEnd, F2InAnotherProgramLocksAndCtrlF2BringsThePasswordPageBack) {
    GetDataFolder();
    {
        QFile ini(settingsPath());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // This marks the first run as done and gives a position, so the program opens the default
        // database at once. Its window can then be checked against the stored 30,40.
        ini.write("[Mirrel]\nFirstRun=0\n[Position]\nLeft=30\nTop=40\nWidth=420\nHeight=560\n");
    }
    startProgram();
    // Waits for the open database rather than for the window, because F2 should lock a database
    // that is really open.
    ASSERT_TRUE(QTest::qWaitFor([this] { return databaseHeldOpen(); }, 10000));
    const QString window = visibleWindow();
    EXPECT_EQ(windowGeometry(window).topLeft(), QPoint(30, 40));

    // The -name option sets xmessage's instance name, which the search by classname below finds.
    other_.start(QStringLiteral("xmessage"),
                 {QStringLiteral("-name"), QStringLiteral("another"), QStringLiteral("another program")});
    ASSERT_TRUE(other_.waitForStarted(5000));
    QString otherWindow;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            otherWindow = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                   QStringLiteral("--classname"), QStringLiteral("another")})
                              .section(QLatin1Char('\n'), 0, 0)
                              .trimmed();
            return !otherWindow.isEmpty();
        },
        5000));
    // The --sync option waits until the focus has really moved, so F2 goes to xmessage and the
    // program can only see it as a global key.
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), otherWindow});

    keys(QStringLiteral("F2"));
    // A lock hides the window, removes the tray icon and closes the database file. The three
    // checks below test each of these.
    ASSERT_TRUE(QTest::qWaitFor([this] { return visibleWindow().isEmpty(); }, 5000)) << "F2 did not lock";
    EXPECT_TRUE(QTest::qWaitFor([] { return !trayIconShown(); }, 5000));
    EXPECT_FALSE(databaseHeldOpen());
    EXPECT_EQ(other_.state(), QProcess::Running) << "the other program lost its F2";

    // Ctrl+F2 brings the window back centred on the screen, not at the stored 30,40, and the tray
    // icon returns.
    keys(QStringLiteral("ctrl+F2"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !visibleWindow().isEmpty(); }, 5000)) << "Ctrl+F2 did not show it";
    const QString back = visibleWindow();
    const QRect frame = windowGeometry(back);
    const QSize screen = screenSize();
    EXPECT_LE(std::abs(frame.center().x() - screen.width() / 2), 1) << frame.x();
    EXPECT_LE(std::abs(frame.center().y() - screen.height() / 2), 1) << frame.y();
    EXPECT_TRUE(QTest::qWaitFor([] { return trayIconShown(); }, 5000));
    QTest::qWait(300);
    screenshot(back, "lock_page.png");

    // The lock page has the keyboard: the empty password of the default database opens it again.
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), back});
    // Return in the still empty password field submits the empty password.
    keys(QStringLiteral("Return"));
    EXPECT_TRUE(QTest::qWaitFor([this] { return databaseHeldOpen(); }, 10000)) << "the lock password was not taken";
    EXPECT_EQ(terminateProgram(), 0);
}

TEST(ProgramStart, WithoutAnXServerItStopsWithAMessage) {
    TempHome home;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A display number with no server behind it, so the program's connection fails at start.
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":9999"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(MIRREL_PROGRAM), {});
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(
        QString::fromLocal8Bit(program.readAllStandardError()).contains(QStringLiteral("needs an X11 session")));
    // No settings file may be written when the program stops before reaching the display.
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("Documents/mirrel/mirreld.ini"))));
}
