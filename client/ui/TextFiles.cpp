// Which dropped files are text, and reading them.
#include "TextFiles.h"

#include "UserText.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>

bool TextFiles::IsTextFile(const QString& path) {
    static const std::array<QString, 22> kExtensions{
        QStringLiteral(".txt"), QStringLiteral(".log"), QStringLiteral(".md"),   QStringLiteral(".pas"),
        QStringLiteral(".js"),  QStringLiteral(".css"), QStringLiteral(".java"), QStringLiteral(".c"),
        QStringLiteral(".ini"), QStringLiteral(".php"), QStringLiteral(".cpp"),  QStringLiteral(".h"),
        QStringLiteral(".cxx"), QStringLiteral(".cfg"), QStringLiteral(".hpp"),  QStringLiteral(".json"),
        QStringLiteral(".bat"), QStringLiteral(".sh"),  QStringLiteral(".pl"),   QStringLiteral(".ppk"),
        QStringLiteral(".pem"), QStringLiteral(".pub")};
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Lower case without the user's locale: a Turkish locale would not turn ".INI" into ".ini".
    const QString extension = dot >= 0 ? name.mid(dot).toLower() : QString();
    if (!extension.isEmpty())
        return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
    const qint64 size = info.isFile() ? info.size() : -1;
    return size < kNoExtensionLimit;
}

QString TextFiles::LoadTextFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            mirrel::userText("Cannot open file \"%1\": %2", {path.toStdString(), file.errorString().toStdString()}));
    // Read one byte beyond the cap: what the file system reports is no bound for a device or a growing file.
    QByteArray bytes = file.read(kMaxBytes + 1);
    if (bytes.size() > kMaxBytes)
        throw TextFileTooLarge(mirrel::userText("The file \"%1\" is larger than 8 MiB.", {path.toStdString()}));
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(
            mirrel::userText("Cannot read file \"%1\": %2", {path.toStdString(), file.errorString().toStdString()}));
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}
