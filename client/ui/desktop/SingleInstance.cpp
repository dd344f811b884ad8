// The session's lock file and the local socket through which a later start asks for the window.
#include "desktop/SingleInstance.h"

#include "MrGlobal.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kShow = QByteArrayLiteral("show\n");
const QByteArray kShown = QByteArrayLiteral("shown\n");
// A request is one short line; anything longer is no request of ours.
constexpr qint64 kLongestRequest = 64;

QString inFolder(const QString& folder, const char* name) {
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QString::fromLatin1(name));
}

} // namespace

SingleInstance::SingleInstance(const QString& folder, const QString& problem, QObject* parent)
    : QObject(parent), lockPath_(inFolder(folder, "mirrel.lock")), socketPath_(inFolder(folder, "mirrel.socket")),
      problem_(problem), lock_(lockPath_) {
    // The program holds its lock for as long as it runs: only a holder that no longer runs makes it stale.
    lock_.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
    stopListening();
}

QString SingleInstance::sessionFolder(QString* problem) {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return runtime;
    return privateFolder(QDir::tempPath(), problem);
}

QString SingleInstance::privateFolder(const QString& base, QString* problem) {
    const QString folder = QDir(base).filePath(QStringLiteral("mirrel-%1").arg(::geteuid()));
    const auto refuse = [&](const QString& why) {
        *problem = QStringLiteral("the session has no runtime folder, and %1 %2").arg(folder, why);
        return QString();
    };
    if (!QDir::isAbsolutePath(base))
        return refuse(QStringLiteral("is not an absolute path"));
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) == 0) {
        // The umask may have taken more than the group's and the others' bits; the folder is new and ours.
        ::chmod(path.constData(), 0700);
    } else if (errno != EEXIST) {
        return refuse(QStringLiteral("cannot be made: ") + QString::fromLocal8Bit(std::strerror(errno)));
    }
    // lstat: a link, even to a folder of ours, could be changed by whoever made it.
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return refuse(QStringLiteral("cannot be read: ") + QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(info.st_mode))
        return refuse(QStringLiteral("is not a folder"));
    if (info.st_uid != ::geteuid())
        return refuse(QStringLiteral("belongs to another user"));
    if ((info.st_mode & 07777) != 0700)
        return refuse(
            QStringLiteral("is open to others (mode %1, not 0700)").arg(info.st_mode & 07777, 4, 8, QLatin1Char('0')));
    return folder;
}

SingleInstance::Claim SingleInstance::claim(int patienceMs) {
    if (lockPath_.isEmpty())
        return Claim::Unguarded;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (lock_.tryLock(0))
            return listen() ? Claim::First : Claim::FirstUnheard;
        if (lock_.error() != QLockFile::LockFailedError) {
            problem_ = QStringLiteral("the session's lock file %1 cannot be made").arg(lockPath_);
            DebugLog(problem_);
            return Claim::Unguarded;
        }
        // The holder cannot listen on a path that long either: waiting for its answer would be in vain.
        if (!socketPathFits()) {
            problem_ = socketTooLong();
            return Claim::Unreachable;
        }
        if (askHolderToShow(2000))
            return Claim::Shown;
        // The holder has not begun to listen yet, or is ending and will let go of the lock.
        if (clock.hasExpired(patienceMs))
            return Claim::NoAnswer;
        QThread::msleep(100);
    }
}

bool SingleInstance::socketPathFits() const {
    return QFile::encodeName(socketPath_).size() <= kLongestSocketPath;
}

QString SingleInstance::socketTooLong() const {
    return QStringLiteral("the session's socket %1 cannot be used: its path is %2 bytes long, and at most %3 fit")
        .arg(socketPath_)
        .arg(QFile::encodeName(socketPath_).size())
        .arg(kLongestSocketPath);
}

bool SingleInstance::listen() {
    if (!socketPathFits()) {
        problem_ = socketTooLong();
        DebugLog(problem_);
        return false;
    }
    QLocalServer::removeServer(socketPath_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath_)) {
        problem_ = QStringLiteral("the session's socket %1 cannot listen: %2").arg(socketPath_, server_->errorString());
        DebugLog(problem_);
        delete server_;
        server_ = nullptr;
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::answer);
    return true;
}

void SingleInstance::stopListening() {
    delete server_;
    server_ = nullptr;
}

void SingleInstance::answer() {
    while (QLocalSocket* socket = server_ ? server_->nextPendingConnection() : nullptr) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kLongestRequest)
                    socket->abort();
                return;
            }
            const bool show = socket->readLine(kLongestRequest) == kShow;
            if (show)
                emit showRequested();
            // The window may have gone meanwhile (a nested event loop of the slot): so may the socket's server.
            if (socket->state() != QLocalSocket::ConnectedState)
                return;
            if (show)
                socket->write(kShown);
            socket->disconnectFromServer();
        });
    }
}

bool SingleInstance::askHolderToShow(int timeoutMs) const {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kShow);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QElapsedTimer clock;
    clock.start();
    while (!socket.canReadLine()) {
        const int left = timeoutMs - int(clock.elapsed());
        if (left <= 0 || !socket.waitForReadyRead(left))
            return false;
    }
    return socket.readLine(kLongestRequest) == kShown;
}
