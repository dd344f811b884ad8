// Builders of database files for the file tests.
#include "DatabaseFixtures.h"

#include "data/TdmDb.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace fixtures {

// Reads the whole file, giving an empty array when it cannot be opened, so a missing file reads as
// empty.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Runs a script through a raw connection that creates the file if absent; an empty key leaves a
// plain SQLite file.
void runScript(const QString& path, const QByteArray& key, const QString& script) {
    mirrel::SqlDatabase db;
    db.open(path, mirrel::SqlDatabase::OpenMode::ReadWriteCreate, key);
    db.executeScript(script);
}

// A fatal assertion here ends only this helper, not the calling test.
void createNoteDatabase(const QString& path, const QString& password) {
    TdmDb db;
    ASSERT_EQ(db.CreateDatabase(path, password), MRR_SUCCESS);
}

void damagePagesFrom(const QString& path, qint64 from) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_LT(from, file.size());
    // Flips the byte halfway into each 1024-byte page from the offset to the end; the offset is
    // expected to be page-aligned, and XOR with a nonzero value always changes the byte.
    for (qint64 offset = from + 512; offset < file.size(); offset += 1024) {
        file.seek(offset);
        char byte = 0;
        file.getChar(&byte);
        file.seek(offset);
        file.putChar(char(byte ^ 0x5a));
    }
}

void leaveHotJournal(const QString& path, const QByteArray& key) {
    // The writer runs in a forked child, so the test process keeps its own connections and gtest
    // state.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            // A small cache makes SQLite write changed pages to the file before the commit.
            mirrel::SqlDatabase db;
            db.open(path, mirrel::SqlDatabase::OpenMode::ReadWrite, key);
            db.executeScript(QStringLiteral("PRAGMA cache_size = 10; BEGIN;"));
            // 200 rows of 2000 characters are far more than ten cached pages hold, so changed
            // pages reach the file while the journal still holds the old ones.
            for (int i = 0; i < 200; ++i)
                db.execute(QStringLiteral("INSERT INTO records (title, doc) VALUES ('lost', :doc);"),
                           {{QStringLiteral(":doc"), QString(2000, QLatin1Char('x'))}});
            // Killed mid-transaction, the child leaves the journal hot for the next open to roll
            // back.
            raise(SIGKILL);
        } catch (...) {
        }
        // Reached only if something threw or the kill returned; _exit skips the child's inherited
        // cleanup, and the parent then fails on the status.
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Only a death by SIGKILL shows the journal was left as intended.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child ended with status " << status;
}

CliResult runSqlcipherCli(const QString& path, const QByteArray& input) {
    QProcess process;
    process.start(QString::fromUtf8(MIRREL_SQLCIPHER_CLI), {path});
    CliResult result;
    // If the tool does not start within 10 seconds, the default result with empty output is
    // returned.
    if (!process.waitForStarted(10000))
        return result;
    process.write(input);
    // Closing stdin lets the tool reach the end of its input and exit.
    process.closeWriteChannel();
    process.waitForFinished(60000);
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

bool sqlcipherCliAvailable() {
    // The path macro is empty when the tool was not found, and those tests skip.
    return QByteArray(MIRREL_SQLCIPHER_CLI).size() > 0;
}

} // namespace fixtures
