// The rendered record's view and the resources it may read.
#include "RecordBrowser.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

RecordBrowser::RecordBrowser(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

QByteArray RecordBrowser::decodeDataUrl(const QString& url) {
    if (!url.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return {};
    const qsizetype comma = url.indexOf(QLatin1Char(','));
    if (comma < 0)
        return {};
    const QStringView header = QStringView(url).mid(5, comma - 5);
    const QByteArray payload = QByteArray::fromPercentEncoding(url.mid(comma + 1).toLatin1());
    if (header.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive))
        return QByteArray::fromBase64(payload);
    return payload;
}

QVariant RecordBrowser::loadResource(int type, const QUrl& name) {
    Q_UNUSED(type);
    const QString scheme = name.scheme().toLower();
    if (scheme == QLatin1String("data"))
        return decodeDataUrl(name.toString(QUrl::FullyEncoded));
    if (!scheme.isEmpty() && scheme != QLatin1String("file"))
        return {};
    // A local path, absolute or relative: only a regular file, and not a large one.
    const QString path = scheme.isEmpty() ? name.path() : name.toLocalFile();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || info.size() > kMaxLocalResource)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(kMaxLocalResource);
}
