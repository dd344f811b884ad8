// The shared steps of the end-to-end tests of the program.
#include "ProgramTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

// The settings folder is made first. A failed open returns from this function with a fatal
// failure, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
void ProgramTest::writeSettings(const QByteArray& text) const {
    QDir().mkpath(QFileInfo(settingsPath()).path());
    QFile file(settingsPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

bool ProgramTest::waitFor(const std::function<bool()>& condition, int ms) {
    return QTest::qWaitFor(condition, ms);
}

QImage ProgramTest::waitForPicture(const std::function<bool(const QImage&)>& state, const QString& failName) const {
    QImage shot;
    // A fresh capture is taken on each poll; the last one is kept for saving under failName when
    // the state never shows.
    if (waitFor([&] {
            shot = x_.capture(window_);
            return !shot.isNull() && state(shot);
        }))
        return shot;
    if (!shot.isNull())
        shot.save(X11Driver::screenshotPath(failName));
    // A null image tells the caller that the state never appeared.
    return QImage();
}

// Vertical runs of pure white in column x, from row 48 down: white at rows 50, 51, 52 and 60 gives
// {50, 3} and {60, 1}.
QList<ProgramTest::WhiteRun> ProgramTest::whiteRunsDown(const QImage& picture, int x) {
    QList<WhiteRun> runs;
    for (int y = 48; y < picture.height(); ++y) {
        if (picture.pixel(x, y) != qRgb(255, 255, 255))
            continue;
        // A run starts anew unless the last one ends right above y.
        if (runs.isEmpty() || runs.back().top + runs.back().height != y)
            runs.append({y, 0});
        ++runs.back().height;
    }
    return runs;
}

// Counts the trace lines that equal moment exactly; 0 while there is no trace file.
int ProgramTest::traced(const char* moment) const {
    QFile file(tracePath());
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return int(file.readAll().split('\n').count(QByteArray(moment)));
}

void ProgramTest::startProgram(const QProcessEnvironment& extra, const ProgramSetup& setup) {
    QProcessEnvironment env = x_.environment();
    env.insert(QStringLiteral("MIRREL_TEST_TRACE"), tracePath());
    // Variables in extra override the display's and the trace path.
    env.insert(extra);
    ASSERT_TRUE(program_.start(home_.path(), env, QString(), setup)) << "the program did not start";
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
            window_ = visibleWindow();
            return !window_.isEmpty();
        },
        kPatience))
        << "the window did not appear";
}

void ProgramTest::startOnDefaultDatabase(const QProcessEnvironment& extra, const ProgramSetup& setup) {
    ASSERT_NO_FATAL_FAILURE(startProgram(extra, setup));
    // Waits until the title reads kTitle followed by " - default".
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
            window_ = visibleWindow();
            return x_.windowName(window_) == kTitle + QStringLiteral(" - default");
        },
        kPatience))
        << "the window did not open the default database";
}
