// The program itself for the end-to-end tests, started as a user's session starts it: its own executable, in a
// home folder the test chose, on the display an environment names, with no particular desktop around it. What
// the test sees of it from outside: the files it holds open and its exit code once a session ends it.
//
// The program keeps one copy per user session, keyed by the session's runtime folder (XDG_RUNTIME_DIR). Tests
// run side by side, each program with its own home, so each home is a session of its own too: the program
// gets a runtime folder inside its home unless the test names one (two programs of one session).
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>

#include <functional>

// What ProgramProcess::start does beyond its defaults: the program's working folder (the test's when empty), a
// session without XDG_RUNTIME_DIR, and a step the started process takes before the program replaces it (a change
// of its credentials or limits).
struct ProgramSetup {
    QString workingFolder;
    bool noRuntimeFolder = false;
    std::function<void()> beforeExec;
};

class ProgramProcess {
  public:
    ProgramProcess() = default;
    // A program still running is killed.
    ~ProgramProcess();

    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    static QString executable();
    // The program's data file name in home: its settings file, its default database.
    static QString dataFile(const QString& home, const QString& name);
    // The text of a settings file of a program that has run before and left its window at frame.
    static QByteArray settingsPlacingWindow(const QRect& frame);

    // The runtime folder of the session of a program started in home, made when missing.
    static QString sessionFolder(const QString& home);

    using Setup = ProgramSetup;

    // Starts the program with HOME at home, XDG_RUNTIME_DIR at sessionFolder (by default home's) and
    // environment's display (and whatever else environment sets); false when it did not start.
    bool start(const QString& home, QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(),
               const QString& sessionFolder = QString(), const Setup& setup = {});
    // Ends the program as a session would, by SIGTERM, and answers its exit code: -1 when it crashed or did not
    // end within 30 seconds.
    int terminate();
    void kill();

    bool isRunning() const { return process_.state() != QProcess::NotRunning; }
    // Waits up to milliseconds for the program to end by itself and answers its exit code: -1 when it crashed
    // or still runs.
    int waitForExit(int milliseconds);
    qint64 processId() const { return process_.processId(); }
    // Whether the program holds the file at path open, from its open file descriptors, or where a test may not
    // see them, from the locks it holds on the file (a database is locked for as long as it is open).
    bool holdsOpen(const QString& path) const;

  private:
    bool holdsLock(const QString& path) const;

    QProcess process_;
};
