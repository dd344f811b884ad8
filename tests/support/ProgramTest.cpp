// The shared steps of the end-to-end tests of the program.
#include "ProgramTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

void ProgramTest::writeSettings(const QByteArray& text) const {
    QDir().mkpath(QFileInfo(settingsPath()).path());
    QFile file(settingsPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

void ProgramTest::startProgram(const QProcessEnvironment& extra) {
    QProcessEnvironment env = x_.environment();
    env.insert(extra);
    ASSERT_TRUE(program_.start(home_.path(), env)) << "the program did not start";
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
            window_ = visibleWindow();
            return !window_.isEmpty();
        },
        15000))
        << "the window did not appear";
}
