// The hostile corpus: records an attacker could write, each made here rather than stored, with what the record
// view must make of it. The record page's tests open each one; the benchmark times the opening.
#pragma once

#include "BlockingFifo.h"

#include <QFile>
#include <QImage>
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
                  {}, QStringLiteral("long"), true},
    HostileRecord{"AMegabyteOfText", [](const HostileFiles&) { return "text\n\n" + repeat(QStringLiteral("Some words of a long note.\n"), 40000); },
                  {}, QStringLiteral("text"), true},
    HostileRecord{"BoldAndLinkRuns", [](const HostileFiles&) { return "runs\n\n" + repeat(QStringLiteral("**bold** [link](https://example.org) "), 22000); },
                  {}, QStringLiteral("runs"), true},
    HostileRecord{"SmallLocalImageStillShows",
                  [](const HostileFiles& f) { return QStringLiteral("picture\n\n![p](%1)\n").arg(f.picture); },
                  {}, QStringLiteral("picture"), false, [](const HostileFiles& f) { return QStringList{f.picture}; }}};
    return corpus;
}
// clang-format on
