// Starting, watching and ending the program of the end-to-end tests.
#include "ProgramProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(process_.processId()));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget() == target)
            return true;
    }
    return false;
}
