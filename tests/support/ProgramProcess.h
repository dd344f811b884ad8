// The program itself for the end-to-end tests, started as a user's session starts it: its own executable, in a
// home folder the test chose, on the display an environment names, with no particular desktop around it. What
// the test sees of it from outside: the files it holds open and its exit code once a session ends it.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>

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

    // Starts the program with HOME at home and environment's display (and whatever else environment sets);
    // false when it did not start.
    bool start(const QString& home, QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());
    // Ends the program as a session would, by SIGTERM, and answers its exit code: -1 when it crashed or did not
    // end within 30 seconds.
    int terminate();
    void kill();

    bool isRunning() const { return process_.state() != QProcess::NotRunning; }
    qint64 processId() const { return process_.processId(); }
    // Whether the program holds the file at path open, from its open file descriptors.
    bool holdsOpen(const QString& path) const;

  private:
    QProcess process_;
};
