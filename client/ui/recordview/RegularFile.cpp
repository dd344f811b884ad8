// Reading a regular local file without blocking on what is not one.
#include "recordview/RegularFile.h"

#include <QFile>
#include <QStringDecoder>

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

namespace {

// Whether page is text: UTF-8 without control characters but blanks and line breaks. A page of cipher text
// never is; a sequence cut at the page's end is no fault.
bool isText(QByteArrayView page) {
    for (const char c : page) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f')
            return false;
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    // The decoding runs when its result becomes a text.
    const QString decoded = utf8.decode(page);
    return !decoded.isEmpty() && !utf8.hasError();
}

} // namespace

DatabaseFileLook LookAtDatabaseFile(const QString& path) {
    // The page size of every database file this program makes and reads.
    constexpr qint64 kPage = 1024;
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (name.isEmpty() || ::stat(name.constData(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR || name.isEmpty() ? DatabaseFileLook::Missing
                                                                     : DatabaseFileLook::Plausible;
    if (!S_ISREG(info.st_mode) || info.st_size % kPage != 0)
        return DatabaseFileLook::NotADatabase;
    if (info.st_size == 0)
        return DatabaseFileLook::Plausible;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // A file that cannot be read is left to the opening, which says why.
    if (fd < 0)
        return DatabaseFileLook::Plausible;
    DatabaseFileLook look = DatabaseFileLook::Plausible;
    QByteArray page(kPage, '\0');
    qsizetype filled = 0;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        look = DatabaseFileLook::NotADatabase;
    } else {
        while (filled < page.size()) {
            const ssize_t got = ::read(fd, page.data() + filled, size_t(page.size() - filled));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            filled += got;
        }
    }
    ::close(fd);
    if (look != DatabaseFileLook::Plausible || filled < 16)
        return look;
    const QByteArrayView salt = QByteArrayView(page).first(16);
    if (salt == QByteArrayView("SQLite format 3\0", 16) || salt.count('\0') == 16 ||
        isText(QByteArrayView(page).first(filled)))
        return DatabaseFileLook::NotADatabase;
    return DatabaseFileLook::Plausible;
}
