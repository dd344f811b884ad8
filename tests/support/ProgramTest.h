// The fixture of the end-to-end tests that run the program itself on an X display: a home folder of the
// test's own, the program's process, and the driver of the display that its keys, clicks and pictures go
// through. On the display the test process names it skips itself without a display or xdotool; a test on a
// display of its own points the driver there before it starts the program.
#pragma once

#include "ProgramProcess.h"
#include "TempHome.h"
#include "X11Driver.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QProcessEnvironment>
#include <QString>

#include <functional>

#include <gtest/gtest.h>

class ProgramTest : public ::testing::Test {
  public:
    // How long a wait for a state may last: a busy machine may stall the program for seconds.
    static constexpr int kPatience = 30000;

  protected:
    // The start of the program's window names.
    static inline const QString kTitle = QStringLiteral("米瑞尔");

    void SetUp() override {
        if (const QString missing = X11Driver::missing(); !missing.isEmpty())
            GTEST_SKIP() << "needs the X display and xdotool that scripts/test provides: " << missing.toStdString();
    }

    QString dataFile(const QString& name) const { return ProgramProcess::dataFile(home_.path(), name); }
    QString settingsPath() const { return dataFile(QStringLiteral("mirreld.ini")); }
    QString defaultDatabase() const { return dataFile(QStringLiteral("default.mrdbx")); }
    QString tracePath() const { return home_.path() + QStringLiteral("/test-trace"); }

    // Writes the program's settings file before it starts.
    void writeSettings(const QByteArray& text) const;

    // Starts the program with the driver's display and extra's variables (and setup), and waits for a window of
    // it to show: window_.
    void startProgram(const QProcessEnvironment& extra = {}, const ProgramSetup& setup = {});
    // Starts the program as startProgram does and waits until a window of it shows the default database: window_.
    void startOnDefaultDatabase(const QProcessEnvironment& extra = {}, const ProgramSetup& setup = {});
    int terminateProgram() { return program_.terminate(); }

    // The program's first visible window, or an empty text.
    QString visibleWindow() const { return x_.visibleWindow(QStringLiteral("^") + kTitle); }

    // Polls condition until it holds.
    static bool waitFor(const std::function<bool()>& condition, int ms = kPatience);
    // How often the programs of this test have passed moment, as their test trace tells ("pointer check", "move
    // held", "move ended"): a state to wait for where the program's timers leave no other mark outside.
    int traced(const char* moment) const;
    // Polls pictures of window_ until one shows state, and answers it; a null picture when none did, after the
    // last one has been kept in the build folder as failName for a person to look at.
    QImage waitForPicture(const std::function<bool(const QImage&)>& state, const QString& failName) const;

    // The white runs down column x of a picture of the window below its header (48 high), top to bottom: the
    // boxes, lists and search box that tell the pages apart.
    struct WhiteRun {
        int top;
        int height;
    };
    static QList<WhiteRun> whiteRunsDown(const QImage& picture, int x);

    TempHome home_;
    X11Driver x_;
    ProgramProcess program_;
    QString window_;
};
