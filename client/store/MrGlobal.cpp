// Paths, link normalising, time formatting, the platform code and the diagnostic hook.
#include "MrGlobal.h"

#include "text/ControlTrim.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString kDataFolderName = QStringLiteral("mirrel");

// The program file itself, read from the kernel so that no QCoreApplication object is needed.
QString programFilePath() {
    return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
}

} // namespace

QString GetDataFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString folder = CombineDataPath(documents, kDataFolderName);
    if (!QFileInfo::exists(folder)) {
        // The parents (usually Documents itself) get the default mode; the data folder holds databases and
        // the settings file, so only its owner may enter it.
        QDir().mkpath(documents);
        QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return folder;
}

QString GetExeFolderFile(const QString& fileName) {
    return QFileInfo(programFilePath()).absolutePath() + QLatin1Char('/') + fileName;
}

QString CombineDataPath(const QString& folder, const QString& fileName) {
    return folder + QLatin1Char('/') + fileName;
}

QString GetDataFilePath(const QString& fileName) {
    return CombineDataPath(GetDataFolder(), fileName);
}

QString GetSettingsFilePath() {
    return GetDataFilePath(QFileInfo(programFilePath()).completeBaseName() + QStringLiteral("d.ini"));
}

QString GetDefaultDatabasePath() {
    return GetDataFilePath(QStringLiteral("default.mrdbx"));
}

QString NormalizeUrl(const QString& text) {
    const QString trimmed = mirrel::trimControl(text);
    if (trimmed.isEmpty())
        return QString();
    // "https:/" and not "https://": any text that starts with it is taken as it is.
    const QStringView head = QStringView(trimmed).left(7);
    if (head == u"http://" || head == u"https:/")
        return trimmed;
    return QStringLiteral("http://") + trimmed;
}

QString FormatUnixTime(quint32 seconds) {
    return QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::LocalTime)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

int GetOsCode() {
    return 1;
}

void DebugLog(const QString& line) {
    Q_UNUSED(line);
}
