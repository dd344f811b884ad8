// Measuring a record's pictures from their headers and decoding them within the record's budget.
#include "recordview/RecordPictures.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

namespace {

// The formats the view shows: the ones a record's pictures come in, whose readers give the size from the header.
bool isShownFormat(const QByteArray& format) {
    return format == "png" || format == "jpeg" || format == "gif" || format == "bmp";
}

quint16 readLe16(const QByteArray& bytes, qsizetype at) {
    return quint16(uchar(bytes[at]) | uchar(bytes[at + 1]) << 8);
}

// A GIF's logical screen; invalid when the header is cut short. The decoder makes every frame that size.
QSize gifScreen(const QByteArray& bytes) {
    if (bytes.size() < 10)
        return QSize();
    return QSize(readLe16(bytes, 6), readLe16(bytes, 8));
}

// Whether a JPEG's frame is progressive: its decoder then keeps the coefficients of the whole picture, whatever
// size it is asked for.
bool isProgressiveJpeg(const QByteArray& bytes) {
    qsizetype at = 2; // after the start of image
    while (at + 4 <= bytes.size()) {
        if (uchar(bytes[at]) != 0xFF)
            return true; // not as a JPEG's segments go: never decoded scaled
        const uchar marker = uchar(bytes[at + 1]);
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        // Start of frame: 0xC0 to 0xCF but the tables (0xC4, 0xC8, 0xCC); 0xC2, 0xC6, 0xCA, 0xCE are progressive.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return marker != 0xC0 && marker != 0xC1;
        at += 2 + ((uchar(bytes[at + 2]) << 8) | uchar(bytes[at + 3]));
    }
    return true;
}

RecordPictures::Measure measureWith(QImageReader& reader, const QByteArray& bytes) {
    RecordPictures::Measure m;
    const QByteArray format = reader.format().toLower();
    if (!isShownFormat(format))
        return m;
    m.format = format;
    m.size = reader.size();
    if (format == "gif") {
        const QSize screen = gifScreen(bytes);
        if (!screen.isValid())
            m.size = QSize();
        else if (!screen.isEmpty())
            m.size = m.size.expandedTo(screen);
    }
    if (format == "jpeg")
        m.scalable = !isProgressiveJpeg(bytes);
    const QImage::Format decoded = reader.imageFormat();
    if (decoded != QImage::Format_Invalid)
        m.bytesPerPixel = std::max(4, QImage::toPixelFormat(decoded).bitsPerPixel() / 8);
    return m;
}

qint64 weight(QSize size, int bytesPerPixel) {
    return qint64(size.width()) * size.height() * bytesPerPixel / 4;
}

} // namespace

RecordPictures::Measure RecordPictures::measure(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return measureWith(reader, bytes);
}

QImage RecordPictures::decode(const QByteArray& bytes, Budget& budget) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const Measure m = measureWith(reader, bytes);
    if (m.format.isEmpty() || !m.size.isValid() || m.size.isEmpty())
        return refused();
    const qint64 allowed = std::min(kMaxPicturePixels, budget.pixelsLeft);
    const qint64 wanted = weight(m.size, m.bytesPerPixel);
    if (wanted > allowed) {
        if (!m.scalable)
            return placeholder();
        // The decoder scales by eighths; halves, quarters and an eighth come out at the size asked for, so
        // that no picture larger than the budget is made on the way.
        auto divided = [&m](int divisor) { return QSize(m.size.width() / divisor, m.size.height() / divisor); };
        int divisor = 2;
        while (divisor <= 8 && weight(divided(divisor), m.bytesPerPixel) > allowed)
            divisor *= 2;
        const QSize scaled = divided(divisor);
        // Beyond an eighth, or a sliver: no picture to look at.
        if (divisor > 8 || scaled.width() < 16 || scaled.height() < 16)
            return placeholder();
        reader.setScaledSize(scaled);
    }
    QImage image = reader.read();
    if (image.isNull())
        return refused();
    // What the decoder gave beyond what it said is never kept.
    if (weight(image.size(), std::max(4, image.depth() / 8)) > allowed)
        return placeholder();
    budget.pixelsLeft -= std::min(budget.pixelsLeft, weight(image.size(), std::max(4, image.depth() / 8)));
    image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return image;
}

QImage RecordPictures::refused() {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage RecordPictures::placeholder() {
    // A grey frame that reads on every colour scheme.
    static const QImage frame = [] {
        QImage image(48, 36, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(128, 128, 128, 64));
        const QColor edge(128, 128, 128, 192);
        for (int x = 0; x < image.width(); ++x) {
            image.setPixelColor(x, 0, edge);
            image.setPixelColor(x, image.height() - 1, edge);
        }
        for (int y = 0; y < image.height(); ++y) {
            image.setPixelColor(0, y, edge);
            image.setPixelColor(image.width() - 1, y, edge);
        }
        return image;
    }();
    return frame;
}
