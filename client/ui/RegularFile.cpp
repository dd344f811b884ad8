// Reading a regular local file without blocking on what is not one.
#include "RegularFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

RegularFileRead failure(RegularFileRead::Status status, int error = 0) {
    RegularFileRead result;
    result.status = status;
    if (error)
        result.error = QString::fromLocal8Bit(std::strerror(error));
    return result;
}

} // namespace

RegularFileRead ReadRegularFile(const QString& path, qint64 cap) {
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty())
        return failure(RegularFileRead::Status::Missing, ENOENT);
    // A look before opening: opening a device can have effects of its own, and a FIFO's opening waits.
    struct stat info;
    if (::stat(name.constData(), &info) != 0)
        return failure(errno == ENOENT || errno == ENOTDIR ? RegularFileRead::Status::Missing
                                                           : RegularFileRead::Status::Failed,
                       errno);
    if (!S_ISREG(info.st_mode))
        return failure(RegularFileRead::Status::NotRegular);
    if (info.st_size > cap)
        return failure(RegularFileRead::Status::TooLarge);
    // The path may have been replaced since: the opened file is checked again, and opening does not wait.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return failure(RegularFileRead::Status::Failed, errno);
    RegularFileRead result;
    if (::fstat(fd, &info) != 0) {
        result = failure(RegularFileRead::Status::Failed, errno);
    } else if (!S_ISREG(info.st_mode)) {
        result = failure(RegularFileRead::Status::NotRegular);
    } else if (info.st_size > cap) {
        result = failure(RegularFileRead::Status::TooLarge);
    } else {
        // Reading on past the size taken tells a file that grew since; one byte beyond the cap is enough.
        QByteArray bytes(qsizetype(info.st_size) + 1, Qt::Uninitialized);
        qsizetype filled = 0;
        int error = 0;
        while (filled <= cap) {
            if (filled == bytes.size())
                bytes.resize(qMin(qsizetype(cap) + 1, filled * 2));
            const ssize_t got = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                error = errno;
                break;
            }
            if (got == 0)
                break;
            filled += got;
        }
        if (error) {
            result = failure(RegularFileRead::Status::Failed, error);
        } else if (filled > cap) {
            result = failure(RegularFileRead::Status::TooLarge);
        } else {
            bytes.resize(filled);
            result.status = RegularFileRead::Status::Read;
            result.bytes = bytes;
        }
    }
    ::close(fd);
    return result;
}
