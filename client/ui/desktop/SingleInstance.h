// One program per user session. The program holds a lock file in the session's runtime folder (XDG_RUNTIME_DIR,
// which belongs to one user and lives as long as the user's session) and listens on a local socket beside it;
// a later start finds the lock held, asks the holder through the socket to show its window and ends. The
// session is the key, not the home folder: two programs on one display would both hear F2 and Ctrl+F2.
//
// (1) Only the lock's holder listens; a socket file found by a new holder is a killed program's and is removed.
// (2) A lock whose program no longer runs is stale and is taken over (QLockFile compares the process it names
//     with the running ones).
// (3) A holder that is ending stops listening first and keeps the lock until its database is closed. A start
//     that finds the lock held and no socket to ask (the holder ends, or its socket could not be made) ends at
//     once: the database's own guard keeps two programs off one file, so there is nothing to wait for.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

class QLocalServer;

class SingleInstance : public QObject {
    Q_OBJECT

  public:
    enum class Claim {
        First,     // this program holds the lock and listens
        Shown,     // another program of the session holds it and has shown its window
        NoAnswer,  // another program holds it but did not answer in time
        Unguarded, // the runtime folder cannot hold a lock: the program runs without the guard
        Deaf,      // this program holds the lock, but its socket cannot listen: later starts cannot ask for it
    };

    // folder: the session's runtime folder.
    explicit SingleInstance(const QString& folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // XDG_RUNTIME_DIR, or Qt's stand-in for it when the session sets none.
    static QString sessionFolder();

    // Takes the lock, or asks its holder to show its window; tries for up to patienceMs while the holder is
    // starting or ending.
    Claim claim(int patienceMs = 10000);
    // Stops answering later starts, which then wait for the lock.
    void stopListening();

    QString lockPath() const { return lockPath_; }
    QString socketPath() const { return socketPath_; }

  signals:
    // A later start asked for the window.
    void showRequested();

  private:
    bool listen();
    bool askHolderToShow(int timeoutMs) const;
    void answer();

    QString lockPath_;
    QString socketPath_;
    QLockFile lock_;
    QLocalServer* server_ = nullptr;
};
