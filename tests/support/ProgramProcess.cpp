// Starting, watching and ending the program of the end-to-end tests.
#include "ProgramProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

ProgramProcess::~ProgramProcess() {
    kill();
}

QString ProgramProcess::executable() {
    return QStringLiteral(MIRREL_PROGRAM);
}

QString ProgramProcess::dataFile(const QString& home, const QString& name) {
    return home + QStringLiteral("/Documents/mirrel/") + name;
}

QByteArray ProgramProcess::settingsPlacingWindow(const QRect& frame) {
    return QStringLiteral("[Mirrel]\nFirstRun=0\n[Position]\nLeft=%1\nTop=%2\nWidth=%3\nHeight=%4\n")
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .toUtf8();
}

QString ProgramProcess::sessionFolder(const QString& home) {
    const QString folder = home + QStringLiteral("/.session");
    // As a session's runtime folder is: the user's alone.
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

bool ProgramProcess::start(const QString& home, QProcessEnvironment environment, const QString& session,
                           const Setup& setup) {
    environment.insert(QStringLiteral("HOME"), home);
    if (setup.noRuntimeFolder)
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    else
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), session.isEmpty() ? sessionFolder(home) : session);
    // The XDG folders follow HOME; Qt picks its X11 platform and no desktop's own integration.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "QT_QPA_PLATFORM", "XDG_CURRENT_DESKTOP",
                             "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
        environment.remove(QString::fromLatin1(name));
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setWorkingDirectory(setup.workingFolder);
    if (setup.beforeExec)
        process_.setChildProcessModifier(setup.beforeExec);
    process_.start(executable(), {});
    return process_.waitForStarted(20000);
}

int ProgramProcess::terminate() {
    process_.terminate();
    if (!process_.waitForFinished(30000))
        return -1;
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

int ProgramProcess::waitForExit(int milliseconds) {
    if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(milliseconds))
        return -1;
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

void ProgramProcess::kill() {
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.kill();
    // A killed program still has to be torn down and reaped: seconds on a busy machine. One not yet reaped
    // keeps the process object from starting the next program.
    process_.waitForFinished(30000);
}

bool ProgramProcess::holdsOpen(const QString& path) const {
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty())
        return false;
    const QString fdFolder = QStringLiteral("/proc/%1/fd").arg(process_.processId());
    // The program makes itself not dumpable: a test without privileges cannot list its descriptors.
    if (::access(QFile::encodeName(fdFolder).constData(), R_OK | X_OK) != 0)
        return holdsLock(target);
    const QDir fds(fdFolder);
    for (const QFileInfo& fd : fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget() == target)
            return true;
    }
    return false;
}

bool ProgramProcess::holdsLock(const QString& path) const {
    struct stat file {};
    if (::stat(QFile::encodeName(path).constData(), &file) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // "1: POSIX  ADVISORY  WRITE 1234 fe:00:10970906 1073741824 1073742335"; a waiting lock's line has "->".
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields[1] == "->")
            continue;
        unsigned int major = 0, minor = 0;
        unsigned long inode = 0;
        if (std::sscanf(fields[5].constData(), "%x:%x:%lu", &major, &minor, &inode) != 3)
            continue;
        if (fields[4].toLongLong() == process_.processId() && major == ::major(file.st_dev) &&
            minor == ::minor(file.st_dev) && inode == file.st_ino)
            return true;
    }
    return false;
}
