// Records written by an attacker, as a sync or an import delivers them: nothing a record holds may freeze the
// window, crash it or have it read files. The view's loader answers every resource itself and reads only
// small regular files; titles and the cloud lists' texts are plain-text tooltips; and the hostile corpus,
// made here, opens in the record page with its refusals in place and its text shown.
#include "BlockingFifo.h"
#include "MemTable.h"
#include "RecordBrowser.h"
#include "RecordHtml.h"
#include "RecordPageFixture.h"
#include "pages/CloudLists.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolTip>

#include <functional>
#include <vector>

namespace {

QString repeat(const QString& s, qsizetype n) {
    QString out;
    out.reserve(s.size() * n);
    for (qsizetype i = 0; i < n; ++i)
        out += s;
    return out;
}

// Local files a record may name: a FIFO nobody writes to, a file above the view's cap, a link to the FIFO,
// and a small picture.
class LocalFiles {
  public:
    LocalFiles()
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

bool isRefused(const QVariant& image) {
    return image.userType() == QMetaType::QImage && image.value<QImage>().size() == QSize(1, 1) &&
           image.value<QImage>().pixelColor(0, 0).alpha() == 0;
}

// What a tooltip's text shows once Qt has made it rich text or left it plain.
QString shownText(const QString& tip) {
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument doc;
    doc.setHtml(tip);
    return doc.toPlainText();
}

} // namespace

TEST(RecordViewLoader, AnswersEveryResourceAndReadsOnlySmallRegularFiles) {
    LocalFiles files;
    ASSERT_TRUE(files.fifoGuard.made());
    RecordBrowser view;
    for (const QString& refused : {files.fifo, files.link, files.large, QStringLiteral("/dev/zero"), files.dir.path(),
                                   files.dir.filePath(QStringLiteral("missing.png"))}) {
        for (const QUrl& url : {QUrl::fromLocalFile(refused), QUrl(refused)}) {
            EXPECT_TRUE(isRefused(view.loadResource(QTextDocument::ImageResource, url))) << refused.toStdString();
            const QVariant sheet = view.loadResource(QTextDocument::StyleSheetResource, url);
            EXPECT_FALSE(sheet.isNull()) << "an answer, so that Qt does not read it itself";
            EXPECT_TRUE(sheet.toByteArray().isEmpty()) << refused.toStdString();
        }
    }
    EXPECT_TRUE(
        isRefused(view.loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("http://127.0.0.1:9/a.png")))));
    EXPECT_EQ(
        view.loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(files.picture)).value<QImage>().size(),
        QSize(3, 2));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(5, 4, QImage::Format_RGB32).save(&buffer, "PNG");
    const QUrl data(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()));
    EXPECT_EQ(view.loadResource(QTextDocument::ImageResource, data).value<QImage>().size(), QSize(5, 4));
    EXPECT_FALSE(files.fifoGuard.unblocked());
}

TEST(RecordViewTitle, IsShownAsPlainText) {
    LocalFiles files;
    RecordBrowser view;
    view.resize(400, 300);
    view.show();
    const QString title = QStringLiteral("<img src=\"%1\"> and <b>bold</b>").arg(files.fifo);
    view.setHtml(QStringLiteral("<p><span title=\"%1\">word</span></p>").arg(title.toHtmlEscaped()));
    const QPoint at = view.cursorRect(QTextCursor(view.document()->findBlock(1))).center() + QPoint(8, 0);
    QHelpEvent hover(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &hover);
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 5000));
    EXPECT_EQ(shownText(QToolTip::text()), title);
    QToolTip::hideText();
    EXPECT_FALSE(files.fifoGuard.unblocked());
}

TEST(CloudListToolTip, ShowsTheServiceTextAsPlainText) {
    mirrel::MemTable table{QStringLiteral("comments")};
    table.addField(QStringLiteral("description"), mirrel::FieldType::Text);
    table.open();
    const QString text = QStringLiteral("<img src=\"/dev/zero\"> <i>hi</i>");
    table.append();
    table.setValue(u"description", text);
    table.post();
    CloudTableModel model(table, QStringLiteral("description"), nullptr);
    EXPECT_EQ(model.data(model.index(0), Qt::DisplayRole).toString(), text);
    EXPECT_EQ(shownText(model.data(model.index(0), Qt::ToolTipRole).toString()), text);
    // A tooltip is no reader: a long text is cut.
    table.edit();
    table.setValue(u"description", repeat(QStringLiteral("a"), 100000));
    table.post();
    EXPECT_LT(shownText(model.data(model.index(0), Qt::ToolTipRole).toString()).size(), 10000);
}

TEST(RecordViewCopy, LeavesTheBreakOpportunitiesOut) {
    RecordBrowser view;
    const QString run = repeat(QStringLiteral("x"), 1000);
    bool cut = false;
    view.setHtml(RecordHtml::bounded(QStringLiteral("<p>") + run + QStringLiteral("</p>"), cut));
    ASSERT_TRUE(view.toPlainText().contains(QChar(RecordHtml::kBreak)));
    view.selectAll();
    view.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), run);
}

// ---------------------------------------------------------------------------------------------------------
// The hostile corpus, opened from the record list as a click does.

struct HostileRecord {
    const char* name;
    std::function<QString(const LocalFiles&)> text;
    // The images the view must refuse.
    std::function<QStringList(const LocalFiles&)> refused = [](const LocalFiles&) { return QStringList(); };
    // What the view shows at its start.
    QString shownStart;
    // Whether the view says that it shows only a part.
    bool cut = false;
    // Images the view shows as they are.
    std::function<QStringList(const LocalFiles&)> shown = [](const LocalFiles&) { return QStringList(); };
};

void PrintTo(const HostileRecord& c, std::ostream* os) {
    *os << c.name;
}

class HostileRecords : public RecordPageFixture, public ::testing::WithParamInterface<HostileRecord> {};

TEST_P(HostileRecords, OpenWithTheirRefusalsAndShowTheirText) {
    const HostileRecord& c = GetParam();
    LocalFiles files;
    startOnRecords();
    const qint64 id = putRecord(c.text(files));
    openFromList(id);
    ASSERT_EQ(form->TabMain->currentWidget(), &page());
    QTextBrowser& view = *page().WebBrowserMd;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.document()->isEmpty(); }, 20000));
    view.viewport()->grab(); // lays out and paints what is in view, images included
    EXPECT_TRUE(view.toPlainText().trimmed().startsWith(c.shownStart)) << view.toPlainText().left(80).toStdString();
    const QString notice =
        form->GetLocalText(QStringLiteral("The record is too long to show here in full; the editor holds all of it."));
    EXPECT_EQ(view.toPlainText().contains(notice), c.cut);
    for (const QString& path : c.refused ? c.refused(files) : QStringList())
        EXPECT_TRUE(isRefused(view.document()->resource(QTextDocument::ImageResource, QUrl(path))))
            << path.toStdString();
    for (const QString& path : c.shown ? c.shown(files) : QStringList())
        EXPECT_EQ(view.document()->resource(QTextDocument::ImageResource, QUrl(path)).value<QImage>().size(),
                  QSize(3, 2));
    EXPECT_FALSE(files.fifoGuard.unblocked());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Corpus, HostileRecords, ::testing::Values(
    HostileRecord{"ImageFromADevice", [](const LocalFiles&) { return QStringLiteral("device\n\n![x](/dev/zero)\n"); },
                  [](const LocalFiles&) { return QStringList{QStringLiteral("/dev/zero")}; }, QStringLiteral("device")},
    HostileRecord{"ImagesFromAFifoAndALinkToIt",
                  [](const LocalFiles& f) { return QStringLiteral("fifo\n\n![x](%1) ![y](%2)\n").arg(f.fifo, f.link); },
                  [](const LocalFiles& f) { return QStringList{f.fifo, f.link}; }, QStringLiteral("fifo")},
    HostileRecord{"ImageAboveTheCap",
                  [](const LocalFiles& f) { return QStringLiteral("large\n\n<img src=\"%1\">\n").arg(f.large); },
                  [](const LocalFiles& f) { return QStringList{f.large}; }, QStringLiteral("large")},
    HostileRecord{"BackgroundFromAFifo",
                  [](const LocalFiles& f) { return QStringLiteral("<table background=\"%1\"><tr><td>cell</td></tr></table>\n").arg(f.fifo); },
                  [](const LocalFiles& f) { return QStringList{f.fifo}; }, QStringLiteral("cell")},
    HostileRecord{"NestedTables", [](const LocalFiles&) {
                      return "tables\n\n" + repeat(QStringLiteral("<table><tr><td>"), 26) + "x" + repeat(QStringLiteral("</td></tr></table>"), 26) + "\n"; },
                  {}, QStringLiteral("tables")},
    HostileRecord{"NestedDivisions", [](const LocalFiles&) {
                      return "divs\n\n" + repeat(QStringLiteral("<div>"), 10000) + "x" + repeat(QStringLiteral("</div>"), 10000) + "\n"; },
                  {}, QStringLiteral("divs")},
    HostileRecord{"MillionShortParagraphs", [](const LocalFiles&) { return "paragraphs\n\n" + repeat(QStringLiteral("a\n\n"), 1000000); },
                  {}, QStringLiteral("paragraphs"), true},
    HostileRecord{"DenseEmphasis", [](const LocalFiles&) { return "emphasis\n\n" + repeat(QStringLiteral("*a"), 60000) + "\n"; },
                  {}, QStringLiteral("emphasis"), true},
    HostileRecord{"TwelveMegabytesWithoutABlankLine", [](const LocalFiles&) { return "long\n" + repeat(QStringLiteral("word "), 2400000); },
                  {}, QStringLiteral("long"), true},
    HostileRecord{"AMegabyteOfText", [](const LocalFiles&) { return "text\n\n" + repeat(QStringLiteral("Some words of a long note.\n"), 40000); },
                  {}, QStringLiteral("text"), true},
    HostileRecord{"BoldAndLinkRuns", [](const LocalFiles&) { return "runs\n\n" + repeat(QStringLiteral("**bold** [link](https://example.org) "), 22000); },
                  {}, QStringLiteral("runs"), true},
    HostileRecord{"SmallLocalImageStillShows",
                  [](const LocalFiles& f) { return QStringLiteral("picture\n\n![p](%1)\n").arg(f.picture); },
                  {}, QStringLiteral("picture"), false, [](const LocalFiles& f) { return QStringList{f.picture}; }}),
    [](const ::testing::TestParamInfo<HostileRecord>& info) { return std::string(info.param.name); });
// clang-format on
