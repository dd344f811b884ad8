// The session's lock file and the local socket through which a later start asks for the window.
#include "desktop/SingleInstance.h"

#include "MrGlobal.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace {

const QByteArray kShow = QByteArrayLiteral("show\n");
const QByteArray kShown = QByteArrayLiteral("shown\n");
// A request is one short line; anything longer is no request of ours.
constexpr qint64 kLongestRequest = 64;

} // namespace

SingleInstance::SingleInstance(const QString& folder, QObject* parent)
    : QObject(parent), lockPath_(QDir(folder).filePath(QStringLiteral("mirrel.lock"))),
      socketPath_(QDir(folder).filePath(QStringLiteral("mirrel.socket"))), lock_(lockPath_) {
    // The program holds its lock for as long as it runs: only a holder that no longer runs makes it stale.
    lock_.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
    stopListening();
}

QString SingleInstance::sessionFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

SingleInstance::Claim SingleInstance::claim(int patienceMs) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (lock_.tryLock(0))
            return listen() ? Claim::First : Claim::Deaf;
        if (lock_.error() != QLockFile::LockFailedError) {
            DebugLog(QStringLiteral("The session's lock file %1 cannot be made").arg(lockPath_));
            return Claim::Unguarded;
        }
        if (!QFileInfo::exists(socketPath_))
            return Claim::NoAnswer;
        if (askHolderToShow(2000))
            return Claim::Shown;
        // The holder's socket is there but has not answered: the holder is starting, or ending and about to let go.
        if (clock.hasExpired(patienceMs))
            return Claim::NoAnswer;
        QThread::msleep(100);
    }
}

bool SingleInstance::listen() {
    QLocalServer::removeServer(socketPath_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath_)) {
        DebugLog(QStringLiteral("The session's socket %1 cannot listen: %2").arg(socketPath_, server_->errorString()));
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
