// One program per user session. The program holds a lock file in the session's runtime folder (XDG_RUNTIME_DIR,
// which belongs to one user and lives as long as the user's session) and listens on a local socket beside it;
// a later start finds the lock held, asks the holder through the socket to show its window and ends. The
// session is the key, not the home folder: two programs on one display would both hear F2 and Ctrl+F2.
//
// (1) Only the lock's holder listens; a socket file found by a new holder is a killed program's and is removed.
// (2) A lock whose program no longer runs is stale and is taken over (QLockFile compares the process it names
//     with the running ones).
// (3) A holder that is ending stops listening first and keeps the lock until its database is closed: a start
//     meanwhile waits for the lock instead of opening the file beside it.
// (4) The lock and the socket live only in a folder of this user's alone, never in a relative or shared one:
//     the session's runtime folder, or when the session has none, a folder of the program's own in the
//     temporary folder, made 0700 and used only while it is a real folder of this user with mode 0700. Without
//     such a folder the program runs unguarded and says so.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

class QLocalServer;

class SingleInstance : public QObject {
    Q_OBJECT

  public:
    enum class Claim {
        First,        // this program holds the lock and listens
        FirstUnheard, // this program holds the lock but cannot listen: a later start cannot show its window
        Shown,        // another program of the session holds it and has shown its window
        NoAnswer,     // another program holds it but did not answer in time
        Unreachable,  // another program holds it and its socket cannot be reached at all: known at once
        Unguarded,    // there is no folder for the lock, or it cannot hold one: the program runs without the guard
    };

    // The longest path of a local socket, in bytes: the socket address holds it with its NUL.
    static constexpr qsizetype kLongestSocketPath = 107;

    // folder: the session's runtime folder; empty when there is none, with the reason in problem.
    explicit SingleInstance(const QString& folder, const QString& problem = QString(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // The session's runtime folder, or the program's own private folder in the temporary folder when the
    // session has none (Qt finds none when XDG_RUNTIME_DIR is unset and its stand-in is not private); empty, with
    // the reason in *problem, when neither can be used.
    static QString sessionFolder(QString* problem);
    // base's private folder of the program for this user, made when missing; empty, with the reason in *problem,
    // when it is not a folder of this user's alone.
    static QString privateFolder(const QString& base, QString* problem);

    // Takes the lock, or asks its holder to show its window; tries for up to patienceMs while the holder is
    // starting or ending.
    Claim claim(int patienceMs = 10000);
    // Stops answering later starts, which then wait for the lock.
    void stopListening();

    QString lockPath() const { return lockPath_; }
    QString socketPath() const { return socketPath_; }
    // What kept the last claim from First or Shown, as a line for the user.
    QString problem() const { return problem_; }

  signals:
    // A later start asked for the window.
    void showRequested();

  private:
    bool socketPathFits() const;
    QString socketTooLong() const;
    bool listen();
    bool askHolderToShow(int timeoutMs) const;
    void answer();

    QString lockPath_;
    QString socketPath_;
    QString problem_;
    QLockFile lock_;
    QLocalServer* server_ = nullptr;
};
