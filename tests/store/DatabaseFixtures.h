// Database files for the file tests, made the way they are met in the field: plain SQLite files, files of
// another schema, a file with an unreadable page, a file with a hot journal left by a killed process, and
// the sqlcipher command-line tool to look at a file from outside.
#pragma once

#include "sql/SqlDatabase.h"

#include <QByteArray>
#include <QString>

namespace fixtures {

QByteArray fileBytes(const QString& path);

// Runs script on the file under key (an empty key: unencrypted), creating the file when it is missing.
void runScript(const QString& path, const QByteArray& key, const QString& script);

// A note database made by the store itself; the store closes it again.
void createNoteDatabase(const QString& path, const QString& password);

// Flips one byte in the middle of every 1024-byte page from the byte offset from on.
void damagePagesFrom(const QString& path, qint64 from);

// A child process opens the file under key, writes in a transaction until pages have reached the file and
// kills itself before committing, leaving a hot journal beside the file.
void leaveHotJournal(const QString& path, const QByteArray& key);

struct CliResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the sqlcipher command-line tool on the file with input on its standard input.
CliResult runSqlcipherCli(const QString& path, const QByteArray& input);
bool sqlcipherCliAvailable();

} // namespace fixtures
