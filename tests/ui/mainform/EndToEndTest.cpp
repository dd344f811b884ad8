// The program itself on the test display: a fresh home's first run, a later run on the default database, F2
// pressed while another program has the focus, Ctrl+F2 and the lock password, exit by SIGTERM, and the version
// that its client report carries to the service (the fake one, on 127.0.0.1). Keys and
// the pointer go through XTEST (xdotool), as a user's would; the tray host is the one scripts/test starts.
// Screenshots of each step are left in the build folder for a person to look at.
#include "FakeService.h"
#include "MrGlobal.h"
#include "ProgramTest.h"
#include "TempHome.h"
#include "data/TdmDb.h"
#include "desktop/IniFile.h"
#include "desktop/XdgAutostart.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class EndToEnd : public ProgramTest {
  protected:
    void TearDown() override {
        if (other_.state() != QProcess::NotRunning) {
            other_.kill();
            other_.waitForFinished(5000);
        }
    }

    bool trayIconShown() const { return !x_.trayIcon(QStringLiteral("mirrel")).isEmpty(); }

    // Whether the window stands in the middle of the screen; with sliding, on its way up from there.
    void expectCentred(const QString& window, bool sliding = false) const {
        const QRect frame = x_.windowGeometry(window);
        const QSize screen = x_.screenSize();
        EXPECT_LE(std::abs(frame.center().x() - screen.width() / 2), 1) << frame.x();
        if (sliding)
            EXPECT_LE(frame.center().y() - screen.height() / 2, 1) << frame.y();
        else
            EXPECT_LE(std::abs(frame.center().y() - screen.height() / 2), 1) << frame.y();
    }

    // The lock page: one password box down the middle of the window.
    bool passwordPageShown(const QString& window) {
        window_ = window;
        return !waitForPicture(
                    [](const QImage& p) {
                        const QList<WhiteRun> runs = whiteRunsDown(p, p.width() / 2);
                        return runs.size() == 1 && runs[0].height < 40;
                    },
                    QStringLiteral("lock_page_not_reached.png"))
                    .isNull();
    }

    QProcess other_;
};

} // namespace

TEST_F(EndToEnd, AFirstRunShowsTheHelpAndALaterRunOpensTheDefaultDatabase) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const QString first = window_;
    // Centred, until the welcome slide a second after the start takes it straight up.
    expectCentred(first, true);
    x_.screenshot(first, QStringLiteral("first_run_help.png"));
    EXPECT_EQ(x_.windowName(first), kTitle);
    EXPECT_TRUE(x_.run(QStringLiteral("xprop"), {QStringLiteral("-id"), first, QStringLiteral("_NET_WM_STATE")})
                    .contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));
    EXPECT_TRUE(waitFor([this] { return trayIconShown(); }));
    EXPECT_FALSE(IniFile(settingsPath()).readBool(QStringLiteral("Mirrel"), QStringLiteral("FirstRun"), true));
    XdgAutostart autostart(QStringLiteral("mirrel"), QStringLiteral("Mirrel"));
    EXPECT_EQ(autostart.read(), QFileInfo(ProgramProcess::executable()).canonicalFilePath());
    EXPECT_FALSE(QFileInfo::exists(defaultDatabase()));

    EXPECT_EQ(terminateProgram(), 0);
    EXPECT_FALSE(IniFile(settingsPath()).hasKey(QStringLiteral("UI"), QStringLiteral("FontScheme")));

    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(waitFor([this] { return x_.windowName(visibleWindow()) == kTitle + QStringLiteral(" - default"); }));
    x_.screenshot(visibleWindow(), QStringLiteral("later_run_records.png"));
    EXPECT_TRUE(waitFor([this] { return program_.holdsOpen(defaultDatabase()); }));

    // SIGTERM ends the program through its save-state steps.
    EXPECT_EQ(terminateProgram(), 0);
    const IniFile ini(settingsPath());
    EXPECT_EQ(ini.readString(QStringLiteral("Recent"), QStringLiteral("db0")), defaultDatabase());
    EXPECT_TRUE(ini.hasKey(QStringLiteral("UI"), QStringLiteral("WaitLockSeconds")));
    EXPECT_TRUE(ini.hasKey(QStringLiteral("Position"), QStringLiteral("State")));
    TdmDb after;
    EXPECT_EQ(after.OpenDatabase(defaultDatabase(), QString()), MRR_SUCCESS);
}

TEST_F(EndToEnd, F2InAnotherProgramLocksAndCtrlF2BringsThePasswordPageBack) {
    ASSERT_NO_FATAL_FAILURE(writeSettings(ProgramProcess::settingsPlacingWindow(QRect(30, 40, 420, 560))));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(waitFor([this] { return program_.holdsOpen(defaultDatabase()); }));
    EXPECT_EQ(x_.windowGeometry(visibleWindow()).topLeft(), QPoint(30, 40));

    other_.start(QStringLiteral("xmessage"),
                 {QStringLiteral("-name"), QStringLiteral("another"), QStringLiteral("another program")});
    ASSERT_TRUE(other_.waitForStarted(5000));
    QString otherWindow;
    ASSERT_TRUE(waitFor([&] {
        otherWindow = x_.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--classname"), QStringLiteral("another")})
                          .section(QLatin1Char('\n'), 0, 0)
                          .trimmed();
        return !otherWindow.isEmpty();
    }));
    x_.focus(otherWindow);

    x_.keys(QStringLiteral("F2"));
    ASSERT_TRUE(waitFor([this] { return visibleWindow().isEmpty(); })) << "F2 did not lock";
    EXPECT_TRUE(waitFor([this] { return !trayIconShown(); }));
    EXPECT_TRUE(waitFor([this] { return !program_.holdsOpen(defaultDatabase()); }));
    EXPECT_EQ(other_.state(), QProcess::Running) << "the other program lost its F2";

    x_.keys(QStringLiteral("ctrl+F2"));
    ASSERT_TRUE(waitFor([this] { return !visibleWindow().isEmpty(); })) << "Ctrl+F2 did not show it";
    const QString back = visibleWindow();
    expectCentred(back);
    EXPECT_TRUE(waitFor([this] { return trayIconShown(); }));
    ASSERT_TRUE(passwordPageShown(back)) << "Ctrl+F2 did not show the lock page";
    x_.screenshot(back, QStringLiteral("lock_page.png"));

    // The lock page has the keyboard: the empty password of the default database opens it again.
    x_.focus(back);
    x_.keys(QStringLiteral("Return"));
    EXPECT_TRUE(waitFor([this] { return program_.holdsOpen(defaultDatabase()); })) << "the lock password was not taken";
    EXPECT_EQ(terminateProgram(), 0);
}

TEST_F(EndToEnd, TheClientReportCarriesTheVersionOfThisBuild) {
    FakeService service;
    ASSERT_NO_FATAL_FAILURE(writeSettings(ProgramProcess::settingsPlacingWindow(QRect(30, 40, 420, 560)) +
                                          "[Service]\nBaseUrl=" + QByteArray::fromStdString(service.baseUrl()) + "\n"));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    std::string version;
    ASSERT_TRUE(waitFor([&] {
        for (const FakeService::Request& request : service.requests()) {
            if (request.resource != "noauth/client")
                continue;
            for (const auto& [name, value] : request.form)
                if (name == "version")
                    version = value;
            return true;
        }
        return false;
    })) << "no client report arrived";
    EXPECT_EQ(version, "2.0.2408.1");
    EXPECT_EQ(terminateProgram(), 0);
}

TEST(ProgramStart, WithoutAnXServerItStopsWithAMessage) {
    TempHome home;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":9999"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(env);
    program.start(ProgramProcess::executable(), {});
    ASSERT_TRUE(program.waitForFinished(ProgramTest::kPatience));
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(
        QString::fromLocal8Bit(program.readAllStandardError()).contains(QStringLiteral("needs an X11 session")));
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("Documents/mirrel/mirreld.ini"))));
}
