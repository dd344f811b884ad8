// The record list in the program itself on the test display: the picture of a link opens its address in the
// browser (a logging script named by DEFAULT_BROWSER and BROWSER), and multi-select deletes exactly the ticked
// records of a search. Clicks and keys go through XTEST (xdotool) at the places the page's layout gives its
// controls; screenshots of each step are left in the build folder for a person to look at.
#include "RecordSeed.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kTitle = QStringLiteral("米瑞尔");

// The window's size, and where the page puts things in it (client coordinates).
constexpr int kWidth = 420;
constexpr int kHeight = 600;
constexpr int kHeaderHeight = 48;
constexpr int kItemHeight = 56;

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString xdotool(const QStringList& args) {
    return run(QString::fromLatin1(MIRREL_XDOTOOL), args);
}

class RecordListEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || QString::fromLatin1(MIRREL_XDOTOOL).isEmpty())
            GTEST_SKIP() << "needs the X display and xdotool that scripts/test provides";
        QDir().mkpath(QStringLiteral(MIRREL_SCREENSHOT_DIR));
        GetDataFolder();
        QFile ini(home_.filePath(QStringLiteral("Documents/mirrel/mirreld.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Mirrel]\nFirstRun=0\n[Position]\nLeft=0\nTop=0\nWidth=%1\nHeight=%2\n")
                      .arg(kWidth)
                      .arg(kHeight)
                      .toUtf8());
    }

    void TearDown() override {
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished(5000);
        }
    }

    QString database() const { return home_.filePath(QStringLiteral("Documents/mirrel/default.mrdbx")); }
    QString browserLog() const { return home_.filePath(QStringLiteral("browser.log")); }

    // A browser that writes down the address it is given, found both by Qt without xdg-open (DEFAULT_BROWSER)
    // and through xdg-open where it is installed (BROWSER, and the user's handler for web addresses).
    QString makeBrowser() {
        const QString script = home_.filePath(QStringLiteral("browser.sh"));
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + QFile::encodeName(browserLog()) + "'\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(home_.path()).mkpath(QStringLiteral(".local/share/applications"));
        QFile desktop(home_.filePath(QStringLiteral(".local/share/applications/logbrowser.desktop")));
        if (desktop.open(QIODevice::WriteOnly))
            desktop.write("[Desktop Entry]\nType=Application\nName=Log browser\nExec=" + QFile::encodeName(script) +
                          " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
        QDir(home_.path()).mkpath(QStringLiteral(".config"));
        QFile mime(home_.filePath(QStringLiteral(".config/mimeapps.list")));
        if (mime.open(QIODevice::WriteOnly))
            mime.write("[Default Applications]\nx-scheme-handler/http=logbrowser.desktop\n"
                       "x-scheme-handler/https=logbrowser.desktop\n");
        return script;
    }

    void startProgram(const QString& browser = QString()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home_.path());
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "QT_QPA_PLATFORM", "XDG_CURRENT_DESKTOP",
                                 "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
            env.remove(QString::fromLatin1(name));
        if (!browser.isEmpty()) {
            env.insert(QStringLiteral("DEFAULT_BROWSER"), browser);
            env.insert(QStringLiteral("BROWSER"), browser);
        }
        program_.setProcessEnvironment(env);
        program_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program_.start(QStringLiteral(MIRREL_PROGRAM), {});
        ASSERT_TRUE(program_.waitForStarted(5000));
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return windowName(visibleWindow()).endsWith(QStringLiteral("default")); }, 15000))
            << "the window did not open the database";
        window_ = visibleWindow();
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window_});
        // The list is painted once the window has been mapped and the database read.
        QTest::qWait(300);
    }

    int terminateProgram() {
        program_.terminate();
        if (!program_.waitForFinished(15000))
            return -1;
        return program_.exitStatus() == QProcess::NormalExit ? program_.exitCode() : -1;
    }

    QStringList visibleWindows() const {
        return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                        QStringLiteral("^") + kTitle})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QString visibleWindow() const { return visibleWindows().value(0).trimmed(); }

    QString windowName(const QString& id) const {
        return id.isEmpty() ? QString() : xdotool({QStringLiteral("getwindowname"), id}).trimmed();
    }

    void clickAt(int x, int y) const {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window_, QString::number(x),
                 QString::number(y), QStringLiteral("click"), QStringLiteral("1")});
    }

    // The centre of row's item: the search box lies between the header and the list.
    int itemY(int row) const { return kHeaderHeight + searchHeight_ + row * kItemHeight + kItemHeight / 2; }

    void screenshot(const char* name) const {
        if (QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
            return;
        run(QStringLiteral("import"), {QStringLiteral("-window"), window_,
                                       QStringLiteral(MIRREL_SCREENSHOT_DIR "/") + QString::fromLatin1(name)});
    }

    QStringList loggedAddresses() const {
        QFile log(browserLog());
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    TempHome home_;
    QProcess program_;
    QString window_;
    int searchHeight_ = 32;
};

TEST_F(RecordListEndToEnd, ThePictureOfALinkOpensItsAddressInTheBrowser) {
    seedRecords(database(),
                {{QStringLiteral("a note"), {}, {}, 0, {}, 0, 1000},
                 {QStringLiteral("a link"), QStringLiteral("example.org/path?q=1&r=2"), {}, 0, {}, 0, 2000}});
    startProgram(makeBrowser());
    screenshot("record_list_links.png");
    // The picture of the link record, the newest and so the first item.
    clickAt(30, itemY(0));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !loggedAddresses().isEmpty(); }, 5000)) << "no browser was started";
    EXPECT_EQ(loggedAddresses(), QStringList{QStringLiteral("http://example.org/path?q=1&r=2")});
    // The note's picture opens nothing.
    clickAt(30, itemY(1));
    QTest::qWait(500);
    EXPECT_EQ(loggedAddresses().size(), 1);
    EXPECT_EQ(terminateProgram(), 0);
}

TEST_F(RecordListEndToEnd, MultiSelectDeletesExactlyTheTickedRecordsOfASearch) {
    QList<SeedRecord> records;
    const char* titles[] = {"apple 1", "pear 1", "apple 2", "pear 2", "apple 3", "pear 3", "apple 4", "pear 4"};
    qint64 created = 1000;
    qint64 sid = 100;
    for (const char* title : titles)
        records.append({QString::fromLatin1(title), {}, {}, 0, {}, ++sid, created += 1000});
    seedRecords(database(), records);
    startProgram();

    // Search, then multi-select from the drawer: the search stays.
    clickAt(kWidth / 2, kHeaderHeight + searchHeight_ / 2);
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("apple")});
    clickAt(24, 24);
    QTest::qWait(200);
    screenshot("record_list_drawer.png");
    clickAt(141, 87);
    QTest::qWait(200);
    // The search lists apple 4, 3, 2, 1: tick apple 3 and apple 1.
    clickAt(kWidth / 2, itemY(1));
    clickAt(kWidth / 2, itemY(3));
    QTest::qWait(200);
    screenshot("record_list_multiselect.png");

    const QStringList before = visibleWindows();
    clickAt(kWidth * 7 / 8, kHeight - 22);
    QString dialog;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const QString& id : visibleWindows())
                if (!before.contains(id))
                    dialog = id.trimmed();
            return !dialog.isEmpty();
        },
        5000))
        << "no question was asked";
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog});
    xdotool({QStringLiteral("key"), QStringLiteral("y")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visibleWindows().contains(dialog); }, 5000));
    QTest::qWait(200);
    screenshot("record_list_deleted.png");
    EXPECT_EQ(terminateProgram(), 0);

    EXPECT_EQ(storedTitles(database()),
              QStringList({QStringLiteral("pear 1"), QStringLiteral("apple 2"), QStringLiteral("pear 2"),
                           QStringLiteral("pear 3"), QStringLiteral("apple 4"), QStringLiteral("pear 4")}));
}

} // namespace
