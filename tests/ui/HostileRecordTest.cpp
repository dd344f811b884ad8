// Records written by an attacker, as a sync or an import delivers them: nothing a record holds may freeze the
// window, crash it or have it read files. The view's loader answers every resource itself and reads only
// small regular files; titles and the cloud lists' texts are plain-text tooltips; and the hostile corpus,
// made here, opens in the record page with its refusals in place and its text shown.
#include "HostileCorpus.h"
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

// A refused image comes back as a 1x1 fully transparent QImage. Checking the type, the size and
// the alpha tells it apart from a real picture and from an empty answer.
bool isRefused(const QVariant& image) {
    return image.userType() == QMetaType::QImage && image.value<QImage>().size() == QSize(1, 1) &&
           image.value<QImage>().pixelColor(0, 0).alpha() == 0;
}

// What a tooltip's text shows once Qt has made it rich text or left it plain.
QString shownText(const QString& tip) {
    // Plain text is returned unchanged. Text that Qt would take as rich is parsed as HTML and
    // flattened, so a properly escaped tooltip compares equal to the raw text, while an unescaped
    // one loses its tags.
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
    // Each path is tried both as a file URL and as a bare string URL. A loader that checked only
    // the file: scheme would fail the second form.
    for (const QString& refused : {files.fifo, files.link, files.large, QStringLiteral("/dev/zero"), files.dir.path(),
                                   files.dir.filePath(QStringLiteral("missing.png"))}) {
        for (const QUrl& url : {QUrl::fromLocalFile(refused), QUrl(refused)}) {
            EXPECT_TRUE(isRefused(view.loadResource(QTextDocument::ImageResource, url))) << refused.toStdString();
            const QVariant sheet = view.loadResource(QTextDocument::StyleSheetResource, url);
            EXPECT_FALSE(sheet.isNull()) << "an answer, so that Qt does not read it itself";
            // The style sheet answer must be present but empty, so no bytes from the refused path
            // reach the document.
            EXPECT_TRUE(sheet.toByteArray().isEmpty()) << refused.toStdString();
        }
    }
    // A network address is refused in the same way as a local file.
    EXPECT_TRUE(
        isRefused(view.loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("http://127.0.0.1:9/a.png")))));
    // A small regular picture still loads, so the refusals above are not simply a loader that
    // refuses everything.
    EXPECT_EQ(
        view.loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(files.picture)).value<QImage>().size(),
        QSize(3, 2));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(5, 4, QImage::Format_RGB32).save(&buffer, "PNG");
    // An image carried inside the URL as a data URL is decoded, and its 5x4 size comes back.
    const QUrl data(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()));
    EXPECT_EQ(view.loadResource(QTextDocument::ImageResource, data).value<QImage>().size(), QSize(5, 4));
    EXPECT_FALSE(files.fifoGuard.unblocked());
}

TEST(RecordViewTitle, IsShownAsPlainText) {
    HostileFiles files;
    RecordBrowser view;
    view.resize(400, 300);
    view.show();
    // The title holds an image tag pointing at the fifo and a bold tag. It is escaped into the
    // attribute, so only a view that renders tooltips as rich text would act on them.
    const QString title = QStringLiteral("<img src=\"%1\"> and <b>bold</b>").arg(files.fifo);
    view.setHtml(QStringLiteral("<p><span title=\"%1\">word</span></p>").arg(title.toHtmlEscaped()));
    // findBlock(1) is the block containing "word", and 8 px to the right of its cursor rectangle
    // puts the hover on the word itself.
    const QPoint at = view.cursorRect(QTextCursor(view.document()->findBlock(1))).center() + QPoint(8, 0);
    QHelpEvent hover(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &hover);
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 5000));
    // The tooltip must show the title's characters exactly as written.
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
    // The display text is the description unchanged, and the tooltip shows the same characters
    // once flattened.
    EXPECT_EQ(model.data(model.index(0), Qt::DisplayRole).toString(), text);
    EXPECT_EQ(shownText(model.data(model.index(0), Qt::ToolTipRole).toString()), text);
    // A tooltip is no reader: a long text is cut.
    table.edit();
    table.setValue(u"description", repeat(QStringLiteral("a"), 100000));
    table.post();
    // The 100000-character description comes out of the tooltip under 10000 characters.
    EXPECT_LT(shownText(model.data(model.index(0), Qt::ToolTipRole).toString()).size(), 10000);
}

TEST(RecordViewCopy, LeavesTheBreakOpportunitiesOut) {
    RecordBrowser view;
    const QString run = repeat(QStringLiteral("x"), 1000);
    bool cut = false;
    // A 1000-character run without a break gets break characters inserted, as the assertion below
    // requires before the copy is checked.
    view.setHtml(RecordHtml::bounded(QStringLiteral("<p>") + run + QStringLiteral("</p>"), cut));
    ASSERT_TRUE(view.toPlainText().contains(QChar(RecordHtml::kBreak)));
    view.selectAll();
    view.copy();
    // The copy must give back the run alone, without the inserted break characters.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), run);
}

// ---------------------------------------------------------------------------------------------------------
// The hostile corpus, opened from the record list as a click does.

void PrintTo(const HostileRecord& c, std::ostream* os) {
    *os << c.name;
}

// Runs once for each corpus entry, on a fixture that starts the window on its records page.
class HostileRecords : public RecordPageFixture, public ::testing::WithParamInterface<HostileRecord> {};

TEST_P(HostileRecords, OpenWithTheirRefusalsAndShowTheirText) {
    const HostileRecord& c = GetParam();
    HostileFiles files;
    startOnRecords();
    // The record is stored and then opened from the list, as a click would open it, so it takes
    // the program's own path to the view.
    const qint64 id = putRecord(c.text(files));
    openFromList(id);
    ASSERT_EQ(form->TabMain->currentWidget(), &page());
    QTextBrowser& view = *page().WebBrowserMd;
    // Waits up to 20 s because the largest entries are bounded before the view gets them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.document()->isEmpty(); }, 20000));
    view.viewport()->grab(); // lays out and paints what is in view, images included
    EXPECT_TRUE(view.toPlainText().trimmed().startsWith(c.shownStart)) << view.toPlainText().left(80).toStdString();
    const QString notice =
        form->GetLocalText(QStringLiteral("The record is too long to show here in full; the editor holds all of it."));
    // The too-long notice appears exactly for the entries marked as cut, and never for the others.
    EXPECT_EQ(view.toPlainText().contains(notice), c.cut);
    // The refused and shown members are optional functions of an entry, and an entry without one
    // checks nothing here.
    for (const QString& path : c.refused ? c.refused(files) : QStringList())
        EXPECT_TRUE(isRefused(view.document()->resource(QTextDocument::ImageResource, QUrl(path))))
            << path.toStdString();
    for (const QString& path : c.shown ? c.shown(files) : QStringList())
        EXPECT_EQ(view.document()->resource(QTextDocument::ImageResource, QUrl(path)).value<QImage>().size(),
                  QSize(3, 2));
    EXPECT_FALSE(files.fifoGuard.unblocked());
}

// Each instance is named after its corpus entry, so a failure names the record that caused it.
INSTANTIATE_TEST_SUITE_P(Corpus, HostileRecords, ::testing::ValuesIn(hostileCorpus()),
                         [](const ::testing::TestParamInfo<HostileRecord>& info) {
                             return std::string(info.param.name);
                         });
