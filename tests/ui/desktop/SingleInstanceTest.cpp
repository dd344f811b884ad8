// The session guard's folder and socket: without a runtime folder of the session's, the guard uses a folder of
// the program's own that is this user's alone, and refuses any other; a socket path too long to listen on is
// named as the socket's fault, and a later start learns at once that it cannot reach the holder.
#include "desktop/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t modeOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

QString ownFolder(const QString& base) {
    return QDir(base).filePath(QStringLiteral("mirrel-%1").arg(::geteuid()));
}

struct FolderCase {
    const char* name;
    // Prepares the folder's place in base; false when this user cannot (another user's folder needs root).
    std::function<bool(const QString& base, const QString& folder)> prepare;
    const char* problem; // nullptr: the folder is used
};

void PrintTo(const FolderCase& c, std::ostream* out) {
    *out << c.name;
}

bool makeFolder(const QString& folder, mode_t mode) {
    const QByteArray path = QFile::encodeName(folder);
    return ::mkdir(path.constData(), 0700) == 0 && ::chmod(path.constData(), mode) == 0;
}

class PrivateFolder : public ::testing::TestWithParam<FolderCase> {};

} // namespace

TEST_P(PrivateFolder, IsUsedOnlyWhenItIsThisUsersAlone) {
    const FolderCase& c = GetParam();
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString folder = ownFolder(base.path());
    if (!c.prepare(base.path(), folder))
        GTEST_SKIP() << "this user cannot prepare the case";

    QString problem;
    const QString used = SingleInstance::privateFolder(base.path(), &problem);
    if (c.problem == nullptr) {
        EXPECT_EQ(used, folder);
        EXPECT_EQ(modeOf(folder), mode_t(0700));
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    } else {
        EXPECT_TRUE(used.isEmpty()) << used.toStdString();
        EXPECT_TRUE(problem.contains(folder)) << problem.toStdString();
        EXPECT_TRUE(problem.contains(QString::fromLatin1(c.problem))) << problem.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, PrivateFolder,
    ::testing::Values(FolderCase{"Missing", [](const QString&, const QString&) { return true; }, nullptr},
                      FolderCase{"PrivateAlready", [](const QString&, const QString& f) { return makeFolder(f, 0700); },
                                 nullptr},
                      FolderCase{"OpenToOthers", [](const QString&, const QString& f) { return makeFolder(f, 0755); },
                                 "is open to others"},
                      FolderCase{"OpenToTheGroup", [](const QString&, const QString& f) { return makeFolder(f, 0710); },
                                 "is open to others"},
                      FolderCase{"ALinkToAPrivateFolder",
                                 [](const QString& base, const QString& f) {
                                     const QString target = QDir(base).filePath(QStringLiteral("elsewhere"));
                                     return makeFolder(target, 0700) && QFile::link(target, f);
                                 },
                                 "is not a folder"},
                      FolderCase{"AFile",
                                 [](const QString&, const QString& f) {
                                     QFile file(f);
                                     return file.open(QIODevice::WriteOnly);
                                 },
                                 "is not a folder"},
                      FolderCase{"AnotherUsersFolder",
                                 [](const QString&, const QString& f) {
                                     return ::geteuid() == 0 && makeFolder(f, 0700) &&
                                            ::chown(QFile::encodeName(f).constData(), 65534, 65534) == 0;
                                 },
                                 "belongs to another user"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SessionFolder, WithoutARuntimeFolderIsTheProgramsOwnPrivateFolderInTheTemporaryFolder) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const std::optional<QByteArray> runtime =
        qEnvironmentVariableIsSet("XDG_RUNTIME_DIR") ? std::optional(qgetenv("XDG_RUNTIME_DIR")) : std::nullopt;
    const QByteArray tmp = qgetenv("TMPDIR");
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    // Qt's own stand-in is there but open to others, so Qt finds no runtime folder.
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    const QString standIn =
        QDir(temp.path()).filePath(QStringLiteral("runtime-") + QString::fromLocal8Bit(user->pw_name));
    ASSERT_TRUE(makeFolder(standIn, 0755));

    QString problem;
    const QString folder = SingleInstance::sessionFolder(&problem);

    if (runtime)
        qputenv("XDG_RUNTIME_DIR", *runtime);
    if (tmp.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmp);
    EXPECT_EQ(folder, ownFolder(temp.path())) << problem.toStdString();
    EXPECT_EQ(modeOf(folder), mode_t(0700));
}

TEST(SessionGuard, ASocketPathTooLongIsTheSocketsFaultAndALaterStartKnowsAtOnce) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // The lock's path fits any file system; the socket's does not fit a socket address.
    QString folder = temp.path();
    while (QFile::encodeName(folder).size() <= SingleInstance::kLongestSocketPath)
        folder += QStringLiteral("/a-folder-deep-down");
    ASSERT_TRUE(QDir().mkpath(folder));

    SingleInstance first(folder);
    EXPECT_EQ(first.claim(), SingleInstance::Claim::FirstUnheard);
    EXPECT_TRUE(first.problem().contains(QStringLiteral("socket ") + first.socketPath()))
        << first.problem().toStdString();
    EXPECT_FALSE(first.problem().contains(QStringLiteral("lock"))) << first.problem().toStdString();

    // A patience far beyond any test's time: the answer comes without waiting for it.
    SingleInstance second(folder);
    EXPECT_EQ(second.claim(24 * 3600 * 1000), SingleInstance::Claim::Unreachable);
    EXPECT_TRUE(second.problem().contains(QStringLiteral("socket ") + second.socketPath()))
        << second.problem().toStdString();
}
