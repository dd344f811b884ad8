// Reading a local file that a record or a drop names, and a first look at one named as a database. Such a path
// may name anything: a FIFO, whose opening blocks until a writer appears, a device that never ends, a file of
// gigabytes. Only a regular file is read, its type checked before it is opened and again on the opened
// descriptor, and never more than a cap.
#pragma once

#include <QByteArray>
#include <QString>

struct RegularFileRead {
    enum class Status { Read, Missing, NotRegular, TooLarge, Failed };
    Status status = Status::Failed;
    QByteArray bytes; // the whole file when status is Read
    QString error;    // the system's message for Missing and Failed
};

// The bytes of the regular file at path, when it holds at most cap bytes.
RegularFileRead ReadRegularFile(const QString& path, qint64 cap);

// What the first look at a file named as a database finds, without blocking on a FIFO or reading a device:
//   Plausible     a regular file that may be a database (one that is empty, as a file just made, included);
//   Missing       nothing at path;
//   NotADatabase  no regular file (a folder, a FIFO, a device), or one that no database of ours can be: a size
//                 that is no whole number of 1024-byte pages, an unencrypted SQLite file, a first page of zeros
//                 (where an encrypted file keeps its random salt) or of text.
enum class DatabaseFileLook { Plausible, Missing, NotADatabase };
DatabaseFileLook LookAtDatabaseFile(const QString& path);
