// The rendered record's view and the resources it may read.
#include "RecordBrowser.h"

#include "DesignKit.h"
#include "RecordHtml.h"
#include "RegularFile.h"

#include <QHelpEvent>
#include <QMimeData>
#include <QTextDocument>
#include <QToolTip>
#include <QUrl>

RecordBrowser::RecordBrowser(QWidget* parent) : QTextBrowser(parent) {
    // The view never navigates on a click; following a link is left to whoever handles the anchor
    // signal.
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

QByteArray RecordBrowser::decodeDataUrl(const QString& url) {
    if (!url.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return {};
    const qsizetype comma = url.indexOf(QLatin1Char(','));
    if (comma < 0)
        return {};
    // The header lies between the five characters of "data:" and the first comma:
    // "data:image/png;base64,AAAA" gives "image/png;base64".
    const QStringView header = QStringView(url).mid(5, comma - 5);
    // Percent escapes are undone before any base64 decoding, so both plain and base64 payloads
    // arrive as raw bytes.
    const QByteArray payload = QByteArray::fromPercentEncoding(url.mid(comma + 1).toLatin1());
    if (header.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive))
        return QByteArray::fromBase64(payload);
    return payload;
}

QByteArray RecordBrowser::resourceBytes(const QUrl& name) {
    const QString scheme = name.scheme().toLower();
    // The fully encoded form is pure ASCII, so the toLatin1 call in decodeDataUrl loses nothing.
    if (scheme == QLatin1String("data"))
        return decodeDataUrl(name.toString(QUrl::FullyEncoded));
    // Any other scheme yields empty bytes, which loadResource still returns as an answer.
    if (!scheme.isEmpty() && scheme != QLatin1String("file"))
        return {};
    // A local path, absolute or relative.
    const QString path = scheme.isEmpty() ? name.path() : name.toLocalFile();
    // A file that is too large, not regular or unreadable gives a status other than Read, and so
    // no bytes.
    RegularFileRead file = ReadRegularFile(path, kMaxLocalResource);
    return file.status == RegularFileRead::Status::Read ? file.bytes : QByteArray();
}

QImage RecordBrowser::refusedImage() {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QVariant RecordBrowser::loadResource(int type, const QUrl& name) {
    const QByteArray bytes = resourceBytes(name);
    if (type == QTextDocument::ImageResource) {
        QImage image;
        if (!bytes.isEmpty())
            image.loadFromData(bytes);
        // A null image, from empty or undecodable bytes, becomes the transparent pixel, so Qt
        // never falls back to loading the path itself.
        return image.isNull() ? refusedImage() : image;
    }
    // An empty answer is still an answer: Qt reads the file itself only for no answer at all.
    return bytes;
}

QMimeData* RecordBrowser::createMimeDataFromSelection() const {
    QMimeData* data = QTextBrowser::createMimeDataFromSelection();
    const QChar zeroWidth(RecordHtml::kBreak);
    if (data && data->hasHtml())
        data->setHtml(data->html().remove(zeroWidth));
    if (data && data->hasText())
        data->setText(data->text().remove(zeroWidth));
    return data;
}

void RecordBrowser::showTitleAt(const QPoint& at, const QPoint& globalAt) {
    // Outside the viewport there is no title; inside, the title is the tooltip of the character
    // format under the point.
    const QString tip = viewport()->rect().contains(at) ? cursorForPosition(at).charFormat().toolTip() : QString();
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(globalAt, design::plainToolTip(tip), viewport());
}

bool RecordBrowser::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // The event's position is in the widget's coordinates, so it is mapped into the
        // viewport's. Returning true here and below keeps the base class from showing its own
        // tooltip.
        showTitleAt(viewport()->mapFrom(this, help->pos()), help->globalPos());
        return true;
    }
    return QTextBrowser::event(event);
}

bool RecordBrowser::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        showTitleAt(help->pos(), help->globalPos());
        return true;
    }
    return QTextBrowser::viewportEvent(event);
}
