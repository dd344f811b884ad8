// The program and its user session, each case on a display of its own: a second start of the session (also
// from another home folder, or from another working folder of a session without a runtime folder) shows the
// first program's window and ends with status 0 without touching a file; a program killed outright leaves a
// lock that the next start takes over; a started program writes no core file and is not dumpable; and an X
// server that goes away while a record is being typed ends the program with the record saved. Screenshots are
// left in the build folder.
#include "OwnDisplayTest.h"
#include "data/TdmDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class SessionEndToEnd : public OwnDisplayTest {
  protected:
    // Starts the program and waits until its window shows the default database.
    void startOnRecords(const QProcessEnvironment& extra = {}, const ProgramProcess::Setup& setup = {}) {
        ASSERT_NO_FATAL_FAILURE(startOnDefaultDatabase(extra, setup));
        ASSERT_TRUE(program_.holdsOpen(defaultDatabase()));
    }

    int visibleWindowCount() const { return int(x_.visibleWindows(QStringLiteral("^") + kTitle).size()); }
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

TEST_F(SessionEndToEnd, WithoutARuntimeFolderASecondStartFromAnotherFolderShowsTheFirstWindow) {
    // Qt's stand-in for the missing runtime folder is there but open to others: Qt finds no runtime folder.
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    const QString standIn = temp.path() + QStringLiteral("/runtime-") + QString::fromLocal8Bit(user->pw_name);
    ASSERT_TRUE(QDir().mkdir(standIn));
    ASSERT_TRUE(QFile::setPermissions(
        standIn, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                     QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther));
    QProcessEnvironment tmp;
    tmp.insert(QStringLiteral("TMPDIR"), temp.path());
    QTemporaryDir firstFolder;
    QTemporaryDir secondFolder;

    ASSERT_NO_FATAL_FAILURE(startOnRecords(tmp, {firstFolder.path(), true, {}}));
    x_.focus(window_);
    x_.keys(QStringLiteral("F2"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return visibleWindow().isEmpty(); }, kPatience)) << "F2 did not lock";

    ProgramProcess second;
    QProcessEnvironment env = x_.environment();
    env.insert(tmp);
    ASSERT_TRUE(second.start(home_.path(), env, QString(), {secondFolder.path(), true, {}}));
    EXPECT_EQ(second.waitForExit(kPatience), 0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !visibleWindow().isEmpty(); }, kPatience))
        << "the first program did not show its window";
    EXPECT_EQ(visibleWindowCount(), 1);
    EXPECT_TRUE(program_.isRunning());
    // The guard lives in a folder of the program's own, the user's alone, and in neither working folder.
    const QString own = temp.path() + QStringLiteral("/mirrel-%1").arg(::geteuid());
    EXPECT_TRUE(QFileInfo::exists(own + QStringLiteral("/mirrel.lock")));
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    for (const QTemporaryDir* folder : {&firstFolder, &secondFolder})
        EXPECT_TRUE(QDir(folder->path()).isEmpty()) << folder->path().toStdString();
    EXPECT_EQ(terminateProgram(), 0);
}

TEST_F(SessionEndToEnd, AStartedProgramWritesNoCoreFileAndIsNotDumpable) {
    // The program is started able to write core files. As root, whose files /proc shows as root's whatever the
    // flag, it runs under another group, so that its /proc files show the group only while it is dumpable.
    const bool root = ::geteuid() == 0;
    ASSERT_NO_FATAL_FAILURE(startOnRecords({}, {QString(), false, [root] {
                                                    rlimit core{};
                                                    if (::getrlimit(RLIMIT_CORE, &core) == 0) {
                                                        core.rlim_cur = core.rlim_max;
                                                        ::setrlimit(RLIMIT_CORE, &core);
                                                    }
                                                    if (root && ::setgid(65534) != 0)
                                                        ::_exit(127);
                                                }}));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(QStringLiteral("/proc/%1/status").arg(program_.processId())).constData(), &info),
              0);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_gid, 0u);

    QFile limits(QStringLiteral("/proc/%1/limits").arg(program_.processId()));
    ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(limits.readAll());
    const qsizetype at = text.indexOf(QStringLiteral("Max core file size"));
    ASSERT_GE(at, 0) << text.toStdString();
    const QStringList values = text.mid(at + 18, text.indexOf(QLatin1Char('\n'), at) - at - 18).simplified().split(' ');
    ASSERT_GE(values.size(), 2);
    EXPECT_EQ(values[0].toStdString(), "0");
    EXPECT_EQ(values[1].toStdString(), "0");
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
