// The session autostart entry: the file's place, the command that survives the desktop-entry quoting, and
// the rules of switching it on and off.
#include "FakeDesktop.h"
#include "TempHome.h"
#include "desktop/XdgAutostart.h"
#include "window/TWinForm.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// Each parameter is a raw program path with something the Exec quoting must handle: spaces, '%',
// quotes, a backslash, '$', backticks, a tab and non-ASCII letters.
class ExecQuoting : public ::testing::TestWithParam<const char*> {};

TEST_P(ExecQuoting, AProgramPathReadsBackExactly) {
    const QString program = QString::fromUtf8(GetParam());
    const QString value = XdgAutostart::execValue(program);
    // A newline in the value would break the entry's key=value line, so execValue must never
    // produce one.
    EXPECT_FALSE(value.contains(QLatin1Char('\n')));
    // programOfExec must undo the quoting exactly; on a mismatch the quoted value is printed.
    EXPECT_EQ(XdgAutostart::programOfExec(value), program) << value.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Autostart, ExecQuoting,
                         ::testing::Values("/usr/bin/mirrel", "/home/a b/mirrel", "/opt/100%/mirrel",
                                           "/home/it's/\"q\"/mirrel", "/x/back\\slash/$HOME/`cmd`/mirrel",
                                           "/x/tab\there/mirrel", "/home/用户/mirrel"));

TEST(XdgAutostart, LivesInTheConfigFolderAndCanBeRemoved) {
    TempHome home;
    XdgAutostart entry(QStringLiteral("mirrel"), QStringLiteral("Mirrel"));
    EXPECT_EQ(entry.filePath(), home.filePath(QStringLiteral(".config/autostart/mirrel.desktop")));
    EXPECT_FALSE(entry.read());
    entry.write(QStringLiteral("/opt/my apps/mirrel"));
    EXPECT_EQ(entry.read(), QStringLiteral("/opt/my apps/mirrel"));
    QFile file(entry.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\n"));
    // A path with a space is written inside double quotes on its own Exec line.
    EXPECT_TRUE(text.contains("\nExec=\"/opt/my apps/mirrel\"\n"));
    entry.remove();
    EXPECT_FALSE(QFile::exists(entry.filePath()));
    // Removing an entry that is already gone must not throw.
    EXPECT_NO_THROW(entry.remove());
}

TEST(XdgAutostart, FollowsXdgConfigHomeAndReportsAFolderItCannotMake) {
    TempHome home;
    // XDG_CONFIG_HOME replaces ~/.config as the base of the entry's path. It is unset at the end
    // so that later tests see the default again.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("cfg"))));
    XdgAutostart entry(QStringLiteral("mirrel"), QStringLiteral("Mirrel"));
    EXPECT_EQ(entry.filePath(), home.filePath(QStringLiteral("cfg/autostart/mirrel.desktop")));
    // A file where the folder should be: nothing can be written there.
    QDir(home.path()).mkpath(QStringLiteral("cfg"));
    // A plain file named autostart stands where the folder must be made, so write has to throw
    // std::runtime_error.
    QFile blocker(home.filePath(QStringLiteral("cfg/autostart")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(entry.write(QStringLiteral("/usr/bin/mirrel")), std::runtime_error);
    qunsetenv("XDG_CONFIG_HOME");
}

TEST(XdgAutostart, AnEntryWithArgumentsOrNoExecReadsAsAnotherCommand) {
    TempHome home;
    XdgAutostart entry(QStringLiteral("mirrel"), QStringLiteral("Mirrel"));
    QDir(home.path()).mkpath(QStringLiteral(".config/autostart"));
    QFile file(entry.filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // An Exec line with an argument is not this program on its own, so read returns an empty
    // string rather than the path.
    file.write("[Desktop Entry]\nExec=/usr/bin/mirrel --hidden\n");
    file.close();
    EXPECT_EQ(entry.read(), QString());
}

// The switch's rules: on writes an entry only where none exists, off removes whatever entry there is, and
// the entry counts as on only when it starts this very program file.
struct StartupCase {
    const char* before; // nullptr: no entry
    // The value passed to SetStartupFlag.
    bool autoload;
    const char* after; // "self" stands for this program file
    // What GetStartupFlag must report after the switch.
    bool flagAfter;
};

class StartupFlag : public ::testing::TestWithParam<StartupCase> {};

TEST_P(StartupFlag, WritesOnlyWhereNoneAndRemovesAny) {
    const StartupCase c = GetParam();
    FakeDesktop desktop;
    TWinForm form(desktop.platform());
    auto text = [](const char* t) {
        // "self" becomes TWinForm::ProgramPath(), so the table can name the running test binary.
        return QString::fromUtf8(t) == QStringLiteral("self") ? TWinForm::ProgramPath() : QString::fromUtf8(t);
    };
    if (c.before)
        desktop.autostart.entry = text(c.before);
    form.SetStartupFlag(c.autoload);
    if (c.after)
        EXPECT_EQ(desktop.autostart.entry, text(c.after));
    else
        EXPECT_FALSE(desktop.autostart.entry);
    EXPECT_EQ(form.GetStartupFlag(), c.flagAfter);
}

// For example, an entry at /old/place is kept when switching on, yet the flag reads false because
// it starts another file; switching off removes that entry.
INSTANTIATE_TEST_SUITE_P(Autostart, StartupFlag,
                         ::testing::Values(StartupCase{nullptr, true, "self", true},
                                           StartupCase{"/old/place/mirrel", true, "/old/place/mirrel", false},
                                           StartupCase{"self", true, "self", true},
                                           StartupCase{"/old/place/mirrel", false, nullptr, false},
                                           StartupCase{nullptr, false, nullptr, false}));
