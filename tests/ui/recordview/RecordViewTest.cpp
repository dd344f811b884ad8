// The rendered record: the page built around the Markdown's HTML (font sizes, colour schemes, a "%" kept as
// text), the view that reads nothing from the network and no style sheet, and the colour and font boxes of the
// record page, including stored indexes out of range.
#include "recordview/MdPage.h"
#include "recordview/RecordBrowser.h"

#include "WindowFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextFrame>
#include <QUrl>

#include <gtest/gtest.h>

struct FontCase {
    int editor;
    int pixels;
};

class PageFontSize : public ::testing::TestWithParam<FontCase> {};

// Each case checks the pixel size twice: once from fontPixels, and once as the exact "font-size:
// Npx;" text that build writes with an empty body.
TEST_P(PageFontSize, EditorSizeGivesThePagesPixelSizeRoundedNotCut) {
    const FontCase c = GetParam();
    EXPECT_EQ(MdPage::fontPixels(c.editor), c.pixels);
    EXPECT_TRUE(MdPage::build(QString(), c.editor, 5).contains(QStringLiteral("font-size: %1px;").arg(c.pixels)));
}

// The page as it was first written, with a style sheet: the look the body's style and applyLineHeight keep.
QString styleSheetPage(const QString& html, int editorFontSize, int schemeIndex) {
    // The arguments fill the placeholders in order: %1 takes the pixel size, %2 the scheme's text
    // colour and %3 its background. The "%" in "150%" is followed by "}", not a digit, so arg
    // leaves it as it is.
    const ColorScheme scheme = MdPage::colorScheme(schemeIndex);
    return QStringLiteral("<head><style type=\"text/css\">body {font-family: \"Microsoft Yahei\",Arial;font-size: %1px;"
                          "color: #%2;background-color: #%3;line-height:150%} </style></head><body>")
               .arg(MdPage::fontPixels(editorFontSize))
               .arg(scheme.text, scheme.background) +
           html + QStringLiteral("</body>");
}

// Both pages go through QTextDocument's parser before they are compared. So the test compares the
// look the two pages produce, not their source strings.
TEST(Page, LooksAsTheStyleSheetPageDid) {
    // Every kind of block Markdown makes, a table's cells, and blocks that state their own line height.
    const QString html = QStringLiteral(
        "<h1>Title</h1><p>Some <em>notes</em> with <strong>bold</strong>, a <a href=\"https://example.org\">link"
        "</a> and <code>code</code>.</p><ul><li>one</li><li>two<ol><li>inner</li></ol></li></ul>"
        "<pre><code>int x = 1;\nreturn x;\n</code></pre><blockquote><p>quoted</p></blockquote><hr/>"
        "<table><tr><th>h</th><td>cell</td></tr></table><p style=\"line-height:200%\">own</p>"
        "<p style=\"line-height:normal\">normal</p><div>a div</div><h3>end</h3>");
    // Schemes 0 and 5 give one dark page and one light page (see the PageScheme cases). Sizes 14
    // and 36 give 21px and 53px.
    for (const int scheme : {0, 5})
        for (const int size : {14, 36}) {
            QTextDocument before;
            before.setHtml(styleSheetPage(html, size, scheme));
            QTextDocument now;
            now.setHtml(MdPage::build(html, size, scheme));
            // Only the built page gets applyLineHeight. The reference page takes its 150% line
            // height from its style sheet instead.
            MdPage::applyLineHeight(now);
            EXPECT_EQ(now.toHtml(), before.toHtml()) << "scheme " << scheme << ", size " << size;
            // The page background is compared separately, on the root frame's format.
            EXPECT_EQ(now.rootFrame()->frameFormat().background(), before.rootFrame()->frameFormat().background());
        }
}

INSTANTIATE_TEST_SUITE_P(Page, PageFontSize,
                         ::testing::Values(FontCase{14, 21}, FontCase{18, 27}, FontCase{22, 33}, FontCase{26, 39},
                                           FontCase{30, 45}, FontCase{36, 53}, FontCase{48, 71}, FontCase{72, 107}));

struct SchemeCase {
    int index;
    const char* background;
    const char* text;
};

class PageScheme : public ::testing::TestWithParam<SchemeCase> {};

TEST_P(PageScheme, IndexGivesItsColoursAndOutOfRangeGivesBlack) {
    const SchemeCase c = GetParam();
    // Indexes 7 and -1 fall outside the schemes and give the same colours as index 0.
    const ColorScheme scheme = MdPage::colorScheme(c.index);
    EXPECT_EQ(scheme.background, QLatin1String(c.background));
    EXPECT_EQ(scheme.text, QLatin1String(c.text));
    const QString page = MdPage::build(QStringLiteral("<p>x</p>"), 14, c.index);
    // The page writes the text colour before the background colour, so the pair appears in that
    // order.
    EXPECT_TRUE(page.contains(
        QStringLiteral("color: #%1;background-color: #%2;").arg(QLatin1String(c.text), QLatin1String(c.background))));
}

INSTANTIATE_TEST_SUITE_P(Page, PageScheme,
                         ::testing::Values(SchemeCase{0, "1F272D", "8BB9B3"}, SchemeCase{1, "CDE0E7", "194E82"},
                                           SchemeCase{2, "393D49", "B2A7A2"}, SchemeCase{3, "CCE3E5", "34621E"},
                                           SchemeCase{4, "FFF4F8", "C64D74"}, SchemeCase{5, "FFFFFF", "333333"},
                                           SchemeCase{6, "F0E4CE", "3B270C"}, SchemeCase{7, "1F272D", "8BB9B3"},
                                           SchemeCase{-1, "1F272D", "8BB9B3"}));

// The body holds "%" sequences that an arg call would read as placeholders. The page must still
// end with exactly the body followed by "</body>".
TEST(Page, JoinsTheRenderedTextInLiterally) {
    const QString html = QStringLiteral("<p>100% sure, %s and %d and %% stay</p>");
    const QString page = MdPage::build(html, 36, 5);
    // The body's HTML must follow directly after the closing of the body's opening tag.
    EXPECT_TRUE(page.endsWith(QStringLiteral("\">") + html + QStringLiteral("</body>"))) << page.toStdString();
}

TEST(RecordView, ReadsDataAddressesAndSmallLocalFilesOnly) {
    RecordBrowser view;
    // The view follows no link itself, inside the view or outside it.
    EXPECT_FALSE(view.openLinks());
    EXPECT_FALSE(view.openExternalLinks());
    // A data address is decoded from its base64 form or from its percent-encoded form.
    EXPECT_EQ(RecordDocument::resourceBytes(QUrl(QStringLiteral("data:image/png;base64,aGVsbG8="))),
              QByteArray("hello"));
    EXPECT_EQ(RecordDocument::resourceBytes(QUrl(QStringLiteral("data:text/plain,a%20b"))), QByteArray("a b"));
    // Network schemes, Qt resource paths and a device file all give empty bytes.
    for (const char* remote : {"http://127.0.0.1:9/x.png", "https://example.org/x.png", "ftp://127.0.0.1/x",
                               "qrc:/image/note.png", "file:///dev/zero"})
        EXPECT_TRUE(RecordDocument::resourceBytes(QUrl(QString::fromLatin1(remote))).isEmpty()) << remote;
    // A small file written to a temporary folder is read back byte for byte.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("pic.png")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("png bytes");
    file.close();
    EXPECT_EQ(RecordDocument::resourceBytes(QUrl::fromLocalFile(file.fileName())), QByteArray("png bytes"));
    // A record gives no style sheet, from a file or otherwise: an empty one, never no answer.
    EXPECT_EQ(view.loadResource(QTextDocument::StyleSheetResource, QUrl::fromLocalFile(file.fileName())),
              QVariant(QByteArray()));
    // A local address that names a folder gives empty bytes.
    EXPECT_TRUE(RecordDocument::resourceBytes(QUrl::fromLocalFile(dir.path())).isEmpty());
}

class ViewBoxes : public WindowFixture {};

TEST_F(ViewBoxes, StoredIndexesOutOfRangeFallBackToTheDefaults) {
    // Font scheme 12 and colour scheme -3 are both out of range. The page falls back to font "14"
    // and colour index 5.
    writeSettings(laterRun("[UI]\nFontScheme=12\nColorScheme=-3\n"));
    start();
    PageDetail& page = *form->pageDetail();
    EXPECT_EQ(page.ComboBoxFontSize->currentText(), QStringLiteral("14"));
    EXPECT_EQ(page.ComboBoxColor->currentIndex(), 5);
    EXPECT_EQ(page.MemoDoc->font().pointSize(), 14);
    EXPECT_EQ(page.MemoDoc->palette().color(QPalette::Text), QColor(0x33, 0x33, 0x33));
    page.ShowMdString(QStringLiteral("plain words"));
    EXPECT_EQ(page.WebBrowserMd->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xFF));
    // Editor size 14 renders as 21px, the same pair as FontCase{14, 21}.
    EXPECT_TRUE(page.WebBrowserMd->toHtml().contains(QStringLiteral("font-size:21px")))
        << page.WebBrowserMd->toHtml().toStdString();
}

TEST_F(ViewBoxes, ASchemeChangeRecoloursTheEditorAndRendersItsUnsavedText) {
    writeSettings(laterRun("[UI]\nFontScheme=5\nColorScheme=5\n"));
    start();
    PageDetail& page = *form->pageDetail();
    page.toolAddClick();
    QTest::keyClicks(page.MemoDoc, QStringLiteral("unsaved words"));
    // Changing to scheme 0 recolours the editor, the address box and the rendered view. The view
    // is rendered again from the editor's unsaved text.
    page.ComboBoxColor->setCurrentIndex(0);
    EXPECT_EQ(page.MemoDoc->palette().color(QPalette::Base), QColor(0x1F, 0x27, 0x2D));
    EXPECT_EQ(page.MemoDoc->palette().color(QPalette::Text), QColor(0x8B, 0xB9, 0xB3));
    EXPECT_EQ(page.EditUrl->palette().color(QPalette::Text), QColor(0x8B, 0xB9, 0xB3));
    EXPECT_EQ(page.WebBrowserMd->palette().color(QPalette::Base), QColor(0x1F, 0x27, 0x2D));
    EXPECT_TRUE(page.WebBrowserMd->toPlainText().contains(QStringLiteral("unsaved words")));
    // A colour change leaves the font size unchanged. Only the font box changes it: index 7 holds
    // 72.
    EXPECT_EQ(page.MemoDoc->font().pointSize(), 36);
    page.ComboBoxFontSize->setCurrentIndex(7);
    EXPECT_EQ(page.MemoDoc->font().pointSize(), 72);
}
