// The session's guard when its socket cannot listen, as in a runtime folder whose path is too long for a local
// socket: the program that holds the lock says that the socket failed, not the lock, and a later start of the
// session ends at once instead of waiting for an answer that cannot come.
#include "desktop/SingleInstance.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(SessionSocket, AHolderWhoseSocketCannotListenSaysSoAndALaterStartEndsAtOnce) {
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    // A local socket's path holds at most 107 bytes.
    const QString folder = base.filePath(QString(120, QLatin1Char('r')));
    ASSERT_TRUE(QDir().mkpath(folder));

    SingleInstance first(folder);
    EXPECT_EQ(first.claim(), SingleInstance::Claim::Deaf);

    // Patience long enough to outlast the test's time-out, had the start waited for an answer.
    SingleInstance later(folder);
    EXPECT_EQ(later.claim(10 * 60 * 1000), SingleInstance::Claim::NoAnswer);
}
