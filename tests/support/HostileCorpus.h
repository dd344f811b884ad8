// The hostile corpus: records an attacker could write, each made here rather than stored, with what the record
// view must make of it. The record page's tests open each one; the benchmark times the opening.
#pragma once

#include "BlockingFifo.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <vector>

inline QString repeat(const QString& s, qsizetype n) {
    QString out;
    out.reserve(s.size() * n);
    for (qsizetype i = 0; i < n; ++i)
        out += s;
    return out;
}

// Pictures whose headers promise far more pixels than their bytes carry, as data: addresses.
namespace hostile {

inline QString dataUrl(const char* type, const QByteArray& bytes) {
    return QStringLiteral("data:%1;base64,").arg(QLatin1String(type)) + QString::fromLatin1(bytes.toBase64());
}

inline void putLe(QByteArray& out, quint32 value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

// A one-bit PNG of side x side, all white: about 10 KB.
inline QByteArray monoPng(int side) {
    QImage image(side, side, QImage::Format_Mono);
    image.fill(1);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "PNG");
    writer.setQuality(0); // the strongest compression
    writer.write(image);
    return bytes;
}

// A progressive JPEG of 16 x 16 whose frame header says side x side: the decoder fills the rest.
inline QByteArray progressiveJpeg(int side) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setProgressiveScanWrite(true);
    writer.write(image);
    for (qsizetype i = 0; i + 8 < bytes.size(); ++i) {
        if (uchar(bytes[i]) == 0xFF && uchar(bytes[i + 1]) == 0xC2) {
            bytes[i + 5] = char(side >> 8);
            bytes[i + 6] = char(side & 0xFF);
            bytes[i + 7] = char(side >> 8);
            bytes[i + 8] = char(side & 0xFF);
            break;
        }
    }
    return bytes;
}

// An 8-bit run-length BMP of side x side whose pixel data ends at once.
inline QByteArray rleBitmap(int side) {
    const QByteArray pixels("\x00\x01", 2); // end of bitmap
    const quint32 offset = 14 + 40 + 2 * 4;
    QByteArray bmp("BM");
    putLe(bmp, offset + pixels.size(), 4);
    putLe(bmp, 0, 4);
    putLe(bmp, offset, 4);
    for (quint32 v : {40u, quint32(side), quint32(side)})
        putLe(bmp, v, 4);
    putLe(bmp, 1, 2); // planes
    putLe(bmp, 8, 2); // bits per pixel
    for (quint32 v : {1u /* RLE8 */, quint32(pixels.size()), 2835u, 2835u, 2u, 0u, 0x00FFFFFFu, 0u})
        putLe(bmp, v, 4);
    return bmp + pixels;
}

// A GIF of 35 bytes: one pixel on a logical screen of side x side; colour makes each one different.
inline QByteArray screenGif(int side, int colour) {
    QByteArray gif("GIF89a");
    putLe(gif, side, 2);
    putLe(gif, side, 2);
    gif += QByteArray("\x80\x00\x00", 3); // a global table of two colours
    gif += char(colour);
    gif += QByteArray("\x00\x00\xFF\xFF\xFF", 5);
    gif += QByteArray("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10); // one pixel at 0,0
    gif += QByteArray("\x02\x02\x44\x01\x00\x3B", 6);
    return gif;
}

} // namespace hostile

// Local files a record may name: a FIFO nobody writes to, a file above the view's cap, a link to the FIFO,
// and a small picture.
class HostileFiles {
  public:
    HostileFiles()
        : fifo(dir.filePath(QStringLiteral("fifo"))), large(dir.filePath(QStringLiteral("large.png"))),
          link(dir.filePath(QStringLiteral("link.png"))), picture(dir.filePath(QStringLiteral("small.png"))) {
        QFile file(large);
        if (file.open(QIODevice::WriteOnly))
            file.resize(20 * 1024 * 1024);
        QFile::link(fifo, link);
        QImage image(3, 2, QImage::Format_ARGB32);
        image.fill(Qt::red);
        image.save(picture, "PNG");
    }

    QTemporaryDir dir;
    QString fifo;
    BlockingFifo fifoGuard{dir.filePath(QStringLiteral("fifo"))};
    QString large;
    QString link;
    QString picture;
};

// One record of the corpus: its text, made from the local files it may name, and what the view makes of it.
struct HostileRecord {
    const char* name;
    std::function<QString(const HostileFiles&)> text;
    // The images the view must refuse.
    std::function<QStringList(const HostileFiles&)> refused = [](const HostileFiles&) { return QStringList(); };
    // What the view shows at its start.
    QString shownStart;
    // Whether the view says that it shows only a part.
    bool cut = false;
    // Images the view shows as they are.
    std::function<QStringList(const HostileFiles&)> shown = [](const HostileFiles&) { return QStringList(); };
    // The store's own opening of the record takes about a second (its text decoded, its visit stamped), so the
    // click holds the window that long before the view has a part in it.
    bool slowInTheStore = false;
};

// clang-format off
inline const std::vector<HostileRecord>& hostileCorpus() {
    static const std::vector<HostileRecord> corpus{
    HostileRecord{"ImageFromADevice", [](const HostileFiles&) { return QStringLiteral("device\n\n![x](/dev/zero)\n"); },
                  [](const HostileFiles&) { return QStringList{QStringLiteral("/dev/zero")}; }, QStringLiteral("device")},
    HostileRecord{"ImagesFromAFifoAndALinkToIt",
                  [](const HostileFiles& f) { return QStringLiteral("fifo\n\n![x](%1) ![y](%2)\n").arg(f.fifo, f.link); },
                  [](const HostileFiles& f) { return QStringList{f.fifo, f.link}; }, QStringLiteral("fifo")},
    HostileRecord{"ImageAboveTheCap",
                  [](const HostileFiles& f) { return QStringLiteral("large\n\n<img src=\"%1\">\n").arg(f.large); },
                  [](const HostileFiles& f) { return QStringList{f.large}; }, QStringLiteral("large")},
    HostileRecord{"BackgroundFromAFifo",
                  [](const HostileFiles& f) { return QStringLiteral("<table background=\"%1\"><tr><td>cell</td></tr></table>\n").arg(f.fifo); },
                  [](const HostileFiles& f) { return QStringList{f.fifo}; }, QStringLiteral("cell")},
    HostileRecord{"NestedTables", [](const HostileFiles&) {
                      return "tables\n\n" + repeat(QStringLiteral("<table><tr><td>"), 26) + "x" + repeat(QStringLiteral("</td></tr></table>"), 26) + "\n"; },
                  {}, QStringLiteral("tables")},
    HostileRecord{"NestedDivisions", [](const HostileFiles&) {
                      return "divs\n\n" + repeat(QStringLiteral("<div>"), 10000) + "x" + repeat(QStringLiteral("</div>"), 10000) + "\n"; },
                  {}, QStringLiteral("divs")},
    HostileRecord{"MillionShortParagraphs", [](const HostileFiles&) { return "paragraphs\n\n" + repeat(QStringLiteral("a\n\n"), 1000000); },
                  {}, QStringLiteral("paragraphs"), true},
    HostileRecord{"DenseEmphasis", [](const HostileFiles&) { return "emphasis\n\n" + repeat(QStringLiteral("*a"), 60000) + "\n"; },
                  {}, QStringLiteral("emphasis"), true},
    HostileRecord{"TwelveMegabytesWithoutABlankLine", [](const HostileFiles&) { return "long\n" + repeat(QStringLiteral("word "), 2400000); },
                  {}, QStringLiteral("long"), true, {}, true},
    HostileRecord{"AMegabyteOfText", [](const HostileFiles&) { return "text\n\n" + repeat(QStringLiteral("Some words of a long note.\n"), 40000); },
                  {}, QStringLiteral("text"), true},
    HostileRecord{"BoldAndLinkRuns", [](const HostileFiles&) { return "runs\n\n" + repeat(QStringLiteral("**bold** [link](https://example.org) "), 22000); },
                  {}, QStringLiteral("runs"), true},
    HostileRecord{"PngOfHugeSizeInAFewBytes", [](const HostileFiles&) {
                      return "png\n\n![x](" + hostile::dataUrl("image/png", hostile::monoPng(5700)) + ")\n"; },
                  {}, QStringLiteral("png")},
    HostileRecord{"ProgressiveJpegOfHugeSize", [](const HostileFiles&) {
                      return "jpeg\n\n![x](" + hostile::dataUrl("image/jpeg", hostile::progressiveJpeg(5700)) + ")\n"; },
                  {}, QStringLiteral("jpeg")},
    HostileRecord{"RleBitmapOfHugeSize", [](const HostileFiles&) {
                      return "bitmap\n\n![x](" + hostile::dataUrl("image/bmp", hostile::rleBitmap(5700)) + ")\n"; },
                  {}, QStringLiteral("bitmap")},
    HostileRecord{"FortyGifsWithHugeScreens", [](const HostileFiles&) {
                      QString md = QStringLiteral("gifs\n\n");
                      for (int i = 0; i < 40; ++i)
                          md += "![g](" + hostile::dataUrl("image/gif", hostile::screenGif(5700, i)) + ") ";
                      return md + "\n"; },
                  {}, QStringLiteral("gifs")},
    HostileRecord{"ColumnSpans", [](const HostileFiles&) {
                      return "spans\n\n<table>" + repeat(QStringLiteral("<tr><td colspan=30000>x</td></tr>"), 10) + "</table>\n"; },
                  {}, QStringLiteral("spans")},
    HostileRecord{"SparseWideTable", [](const HostileFiles&) {
                      return "wide\n\n<table><tr>" + repeat(QStringLiteral("<td>c</td>"), 100) + "</tr>" +
                             repeat(QStringLiteral("<tr><td>r</td></tr>"), 300) + "</table>\n"; },
                  {}, QStringLiteral("wide"), true},
    HostileRecord{"StyleSheetFontSize", [](const HostileFiles&) {
                      return "style\n\n<style>p{font-size:30000px}</style>\n\n" + repeat(QStringLiteral("para\n\n"), 200); },
                  {}, QStringLiteral("style")},
    HostileRecord{"StyleAttributeLengths", [](const HostileFiles&) {
                      return "lengths\n\n" + repeat(QStringLiteral("<p style=\"font-size:30000px;letter-spacing:30000px;"
                                                                     "word-spacing:30000px;line-height:30000px\">a b</p>\n"), 200); },
                  {}, QStringLiteral("lengths")},
    HostileRecord{"LegacyAttributeSizes", [](const HostileFiles& f) {
                      return "legacy\n\n" + repeat(QStringLiteral("<font size=30000>big</font> <img width=30000 height=30000 src=\"%1\">\n").arg(f.picture), 50) +
                             "\n<table width=30000 cellpadding=30000 cellspacing=30000 border=30000><tr><td>cell</td></tr></table>\n"; },
                  {}, QStringLiteral("legacy")},
    HostileRecord{"DescendantRules", [](const HostileFiles&) {
                      QString md = QStringLiteral("rules\n\n<style>");
                      for (int i = 0; i < 6000; ++i)
                          md += QStringLiteral("* * * .c%1{font-size:30000px}").arg(i);
                      md += QStringLiteral("</style>\n\n<div>");
                      for (int i = 0; i < 2000; ++i)
                          md += QStringLiteral("<span><span class=c%1>x</span></span>").arg(i);
                      return md + "</div>\n"; },
                  {}, QStringLiteral("rules")},
    HostileRecord{"FiftyThousandShortParagraphs", [](const HostileFiles&) { return "paragraphs\n\n" + repeat(QStringLiteral("a\n\n"), 50000); },
                  {}, QStringLiteral("paragraphs"), true},
    HostileRecord{"FiftyThousandHeadings", [](const HostileFiles&) { return "headings\n\n" + repeat(QStringLiteral("# h\n"), 50000); },
                  {}, QStringLiteral("headings"), true},
    HostileRecord{"ElevenThousandAnchors", [](const HostileFiles&) {
                      QString md = QStringLiteral("anchors\n\n");
                      for (int i = 0; i < 11000; ++i)
                          md += QStringLiteral("<a name=\"n%1\"></a>").arg(i);
                      return md + "\n"; },
                  {}, QStringLiteral("anchors")},
    HostileRecord{"LongCodeLine", [](const HostileFiles&) { return "code\n\n    " + repeat(QStringLiteral("x"), 250000) + "\n"; },
                  {}, QStringLiteral("code")},
    HostileRecord{"UnclosedLinkTargets", [](const HostileFiles&) { return "links\n\n" + repeat(QStringLiteral("[a]("), 60000) + "\n"; },
                  {}, QStringLiteral("links")},
    HostileRecord{"ReferenceDefinitions", [](const HostileFiles&) {
                      QString md = QStringLiteral("references\n\n");
                      for (int i = 0; i < 6000; ++i)
                          md += QStringLiteral("[r%1]: http://example.org/%1\n").arg(i);
                      for (int i = 0; i < 6000; ++i)
                          md += QStringLiteral("[x][r%1] ").arg(i);
                      return md + "\n"; },
                  {}, QStringLiteral("references")},
    HostileRecord{"SmallLocalImageStillShows",
                  [](const HostileFiles& f) { return QStringLiteral("picture\n\n![p](%1)\n").arg(f.picture); },
                  {}, QStringLiteral("picture"), false, [](const HostileFiles& f) { return QStringList{f.picture}; }}};
    return corpus;
}
// clang-format on
