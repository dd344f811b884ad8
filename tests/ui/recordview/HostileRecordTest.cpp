// Records written by an attacker, as a sync or an import delivers them: nothing a record holds may freeze the
// window, crash it, exhaust its memory or have it read files. The view's loader answers every resource itself,
// reads only small regular files and decodes pictures within their budget; titles and the cloud lists' texts
// are plain-text tooltips; and the hostile corpus, made here, opens in the record page within the bounds of
// what the view lays out, painted within a second, with its refusals in place and its text shown, and a lock
// asked for right after the click hides the window within a second.
#include "HostileCorpus.h"
#include "RecordPageFixture.h"
#include "pages/cloud/CloudLists.h"
#include "recordview/RecordBrowser.h"
#include "recordview/RecordHtml.h"
#include "recordview/RecordPictures.h"
#include "recordview/RecordStyle.h"
#include "table/MemTable.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QToolTip>

#include <ctime>
#include <functional>
#include <vector>

namespace {

// A picture the view was given, whether an image or a pixmap.
QImage pictureOf(const QVariant& resource) {
    if (resource.userType() == QMetaType::QPixmap)
        return resource.value<QPixmap>().toImage();
    return resource.value<QImage>();
}

bool isRefused(const QVariant& resource) {
    const QImage image = pictureOf(resource);
    return image.size() == QSize(1, 1) && image.pixelColor(0, 0).alpha() == 0;
}

// The positions of the grids of the tables in frame and the frames inside it.
qint64 tableCells(const QTextFrame* frame) {
    qint64 cells = 0;
    for (const QTextFrame* child : frame->childFrames()) {
        if (const auto* table = qobject_cast<const QTextTable*>(child))
            cells += qint64(table->rows()) * table->columns();
        cells += tableCells(child);
    }
    return cells;
}

// What of a shown record lies beyond the bounds of what the view lays out: each fault as a line.
QStringList beyondTheBounds(QTextDocument& doc) {
    QStringList faults;
    qint64 pixels = 0;
    for (const QTextFormat& format : doc.allFormats()) {
        if (format.isCharFormat()) {
            const QFont font = format.toCharFormat().font();
            if (font.pixelSize() > 144 || font.pointSizeF() > 108)
                faults += QStringLiteral("a font of %1 px, %2 pt").arg(font.pixelSize()).arg(font.pointSizeF());
            if (qAbs(font.letterSpacing()) > 40 || qAbs(font.wordSpacing()) > 80)
                faults += QStringLiteral("a spacing of %1, %2").arg(font.letterSpacing()).arg(font.wordSpacing());
        }
        if (format.isBlockFormat()) {
            const QTextBlockFormat block = format.toBlockFormat();
            if (block.lineHeightType() != QTextBlockFormat::SingleHeight && block.lineHeight() > 400)
                faults += QStringLiteral("a line height of %1").arg(block.lineHeight());
        }
        if (format.isImageFormat()) {
            const QTextImageFormat image = format.toImageFormat();
            if (image.width() > RecordStyle::kMaxExtent || image.height() > RecordStyle::kMaxExtent)
                faults += QStringLiteral("a picture of %1 x %2").arg(image.width()).arg(image.height());
            const QVariant picture = doc.resource(QTextDocument::ImageResource, QUrl(image.name()));
            if (picture.userType() != QMetaType::QPixmap)
                faults += QStringLiteral("a picture given as %1").arg(QString::fromLatin1(picture.typeName()));
            const QImage decoded = pictureOf(picture);
            if (qint64(decoded.width()) * decoded.height() > RecordPictures::kMaxPicturePixels)
                faults += QStringLiteral("a picture decoded at %1 x %2").arg(decoded.width()).arg(decoded.height());
            pixels += qint64(decoded.width()) * decoded.height();
        }
        if (format.isTableFormat()) {
            const QTextTableFormat table = format.toTableFormat();
            if (table.cellPadding() > RecordStyle::kMaxTableSpacing ||
                table.cellSpacing() > RecordStyle::kMaxTableSpacing || table.border() > RecordStyle::kMaxTableSpacing)
                faults += QStringLiteral("a table spaced %1, %2, %3")
                              .arg(table.cellPadding())
                              .arg(table.cellSpacing())
                              .arg(table.border());
            if (table.width().type() == QTextLength::FixedLength && table.width().rawValue() > RecordStyle::kMaxExtent)
                faults += QStringLiteral("a table %1 wide").arg(table.width().rawValue());
        }
    }
    if (pixels > RecordPictures::kMaxRecordPixels)
        faults += QStringLiteral("pictures of %1 pixels").arg(pixels);
    if (tableCells(doc.rootFrame()) > RecordHtml::kMaxTableCells)
        faults += QStringLiteral("tables of %1 cells").arg(tableCells(doc.rootFrame()));
    if (doc.blockCount() > RecordHtml::kMaxCost / RecordHtml::kBlockCost)
        faults += QStringLiteral("%1 blocks").arg(doc.blockCount());
    faults.removeDuplicates();
    return faults;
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
    HostileFiles files;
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
    EXPECT_EQ(pictureOf(view.loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(files.picture))).size(),
              QSize(3, 2));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(5, 4, QImage::Format_RGB32).save(&buffer, "PNG");
    const QUrl data(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()));
    EXPECT_EQ(pictureOf(view.loadResource(QTextDocument::ImageResource, data)).size(), QSize(5, 4));
    EXPECT_FALSE(files.fifoGuard.unblocked());
}

TEST(RecordViewTitle, IsShownAsPlainText) {
    HostileFiles files;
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

void PrintTo(const HostileRecord& c, std::ostream* os) {
    *os << c.name;
}

class HostileRecords : public RecordPageFixture, public ::testing::WithParamInterface<HostileRecord> {
  protected:
    // How long a record under the caps may take from the click to its paint, and a lock to hide the window.
    static constexpr qint64 kBound = 1000;

    // The processor time of the program's threads, in milliseconds: the work a paint takes, which other work
    // on a busy machine does not stretch as it stretches the time on the clock.
    static qint64 processorMs() {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    }
};

TEST_P(HostileRecords, OpenWithinTheBoundsAndLeaveTheWindowAnswering) {
    const HostileRecord& c = GetParam();
    HostileFiles files;
    startOnRecords();
    const qint64 id = putRecord(c.text(files));
    QTextBrowser& view = *page().WebBrowserMd;

    const qint64 work = processorMs();
    openFromList(id);
    ASSERT_EQ(form->TabMain->currentWidget(), &page());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page().isRendering() && !view.document()->isEmpty(); }, 30000));
    view.viewport()->grab(); // lays out and paints what is in view, images included
    if (!c.slowInTheStore) {
        EXPECT_LE(processorMs() - work, kBound) << "from the click to the paint";
    }

    EXPECT_TRUE(view.toPlainText().trimmed().startsWith(c.shownStart)) << view.toPlainText().left(80).toStdString();
    const QString notice =
        form->GetLocalText(QStringLiteral("The record is too long to show here in full; the editor holds all of it."));
    EXPECT_EQ(view.toPlainText().contains(notice), c.cut);
    EXPECT_EQ(beyondTheBounds(*view.document()), QStringList());
    for (const QString& path : c.refused ? c.refused(files) : QStringList())
        EXPECT_TRUE(isRefused(view.document()->resource(QTextDocument::ImageResource, QUrl(path))))
            << path.toStdString();
    for (const QString& path : c.shown ? c.shown(files) : QStringList())
        EXPECT_EQ(pictureOf(view.document()->resource(QTextDocument::ImageResource, QUrl(path))).size(), QSize(3, 2));

    // Opened again, and F2 pressed at once: the window goes within the bound, and the record never shows.
    page().toolBackClick();
    QElapsedTimer clock;
    clock.start();
    openFromList(id);
    desktop.input.release(GlobalKey::F2);
    EXPECT_FALSE(form->isVisible());
    if (!c.slowInTheStore) {
        EXPECT_LE(clock.elapsed(), kBound) << "from the click to the window hidden";
    }
    EXPECT_TRUE(view.toPlainText().isEmpty());
    EXPECT_FALSE(files.fifoGuard.unblocked());
}

INSTANTIATE_TEST_SUITE_P(Corpus, HostileRecords, ::testing::ValuesIn(hostileCorpus()),
                         [](const ::testing::TestParamInfo<HostileRecord>& info) {
                             return std::string(info.param.name);
                         });
