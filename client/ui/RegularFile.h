// Reading a local file that a record or a drop names. Such a path may name anything: a FIFO, whose opening
// blocks until a writer appears, a device that never ends, a file of gigabytes. Only a regular file is read,
// its type checked before it is opened and again on the opened descriptor, and never more than a cap.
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
