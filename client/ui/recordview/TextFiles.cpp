// Which dropped files are text, and reading them.
#include "recordview/TextFiles.h"

#include "recordview/RegularFile.h"
#include "text/UserText.h"

#include <QFileInfo>

#include <algorithm>
#include <array>

bool TextFiles::IsTextFile(const QString& path) {
    // The extension is compared in lower case against this list, so ".TXT" and ".Json" match; only
    // the part after the last dot counts, so "a.tar.gz" is checked as ".gz".
    static const std::array<QString, 22> kExtensions{
        QStringLiteral(".txt"), QStringLiteral(".log"), QStringLiteral(".md"),   QStringLiteral(".pas"),
        QStringLiteral(".js"),  QStringLiteral(".css"), QStringLiteral(".java"), QStringLiteral(".c"),
        QStringLiteral(".ini"), QStringLiteral(".php"), QStringLiteral(".cpp"),  QStringLiteral(".h"),
        QStringLiteral(".cxx"), QStringLiteral(".cfg"), QStringLiteral(".hpp"),  QStringLiteral(".json"),
        QStringLiteral(".bat"), QStringLiteral(".sh"),  QStringLiteral(".pl"),   QStringLiteral(".ppk"),
        QStringLiteral(".pem"), QStringLiteral(".pub")};
    const QFileInfo info(path);
    const QString name = info.fileName();
    // A name that starts with a dot, such as ".bashrc", takes its whole name as the extension and
    // is not text; a trailing dot gives ".", which is not text either.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Lower case without the user's locale: a Turkish locale would not turn ".INI" into ".ini".
    const QString extension = dot >= 0 ? name.mid(dot).toLower() : QString();
    if (!extension.isEmpty())
        return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
    // Reached only for names without any dot.
    const qint64 size = info.isFile() ? info.size() : -1;
    return size < kNoExtensionLimit;
}

QString TextFiles::LoadTextFile(const QString& path) {
    // Only a regular file: a FIFO would hold the window until a writer appears, a device would never end.
    RegularFileRead file = ReadRegularFile(path, kMaxBytes);
    // Every status is handled, and each one but Read throws, so the code after the switch sees
    // only a file that was read.
    switch (file.status) {
    case RegularFileRead::Status::Read:
        break;
    case RegularFileRead::Status::TooLarge:
        // The message states 8 MiB as literal text, which must follow kMaxBytes if that changes.
        throw TextFileTooLarge(mirrel::userText("The file \"%1\" is larger than 8 MiB.", {path.toStdString()}));
    case RegularFileRead::Status::NotRegular:
        throw std::runtime_error(mirrel::userText("Cannot read \"%1\": it is not a file.", {path.toStdString()}));
    case RegularFileRead::Status::Missing:
        throw std::runtime_error(
            mirrel::userText("Cannot open file \"%1\": %2", {path.toStdString(), file.error.toStdString()}));
    case RegularFileRead::Status::Failed:
        throw std::runtime_error(
            mirrel::userText("Cannot read file \"%1\": %2", {path.toStdString(), file.error.toStdString()}));
    }
    QByteArray& bytes = file.bytes;
    // Only a UTF-8 byte-order mark is removed; fromUtf8 then turns invalid UTF-8 bytes into
    // replacement characters instead of failing.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}
