// The bounds of what the record view is given: ordinary records pass unchanged; deep nesting, nested tables,
// long runs without a break, long blocks and documents of too many elements come out within the bounds, as
// Qt's own importer sees them, with their text kept.
#include "RecordHtml.h"

#include "MrEncrypt.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Reserves the full length first, so 20000 appends make no reallocations.
QString repeat(const QString& s, int n) {
    QString out;
    out.reserve(s.size() * n);
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Hides the out-parameter of RecordHtml::bounded for tests that do not check the cut flag.
QString bounded(const QString& html, bool* cutOut = nullptr) {
    bool cut = false;
    QString out = RecordHtml::bounded(html, cut);
    if (cutOut)
        *cutOut = cut;
    return out;
}

QString withoutBreaks(QString s) {
    return s.remove(QChar(RecordHtml::kBreak));
}

// The deepest nesting of tables in a document as Qt has imported it.
int tableDepth(const QTextFrame* frame) {
    int deepest = 0;
    for (const QTextFrame* child : frame->childFrames())
        deepest = std::max(deepest, tableDepth(child) + (qobject_cast<const QTextTable*>(child) ? 1 : 0));
    return deepest;
}

// The deepest nesting of elements in bounded HTML, counted the simple way: every start tag that is not
// empty opens, every end tag closes. The pass follows Qt more closely; the simple count only checks inputs
// that close what they open.
int simpleDepth(const QString& html) {
    int depth = 0, deepest = 0;
    // Each "</" closes a level, each "<br" opens none, and every other tag opens one. For example,
    // "<p>a<br>b</p>" has depth 1.
    for (qsizetype lt = html.indexOf(u'<'); lt >= 0; lt = html.indexOf(u'<', lt + 1)) {
        if (html.mid(lt + 1, 1) == QLatin1String("/"))
            --depth;
        else if (!html.mid(lt + 1, 3).startsWith(QLatin1String("br")))
            deepest = std::max(deepest, ++depth);
    }
    return deepest;
}

QString render(const char* markdown) {
    return MrEncrypt::GetHTMLFromMarkdownString(QString::fromUtf8(markdown));
}

} // namespace

TEST(RecordHtml, OrdinaryRecordsPassUnchanged) {
    const QString html = render("# Notes of the day\n\nSome *notes* with **bold** words, a [link](https://example.org) "
                                "and `code`, &amp; an entity.\n\n- one\n    - two\n        - three\n\n"
                                "> quoted\n> > twice\n\n    int value = 1;\n\n![pic](data:image/png;base64,iVBO)\n\n"
                                "<table><tr><td>raw <b>html</b></td></tr></table>\n\n"
                                "A line with a long address https://example.org/a/path/that/goes/on/for/a/while.\n");
    // The flag starts true, so the test sees bounded actually set it to false.
    bool cut = true;
    EXPECT_EQ(bounded(html, &cut), html);
    EXPECT_FALSE(cut);
}

struct NestingCase {
    const char* name;
    QString html;
    // The upper bound for the simple count of bounded output.
    int maxDepth;
    // The upper bound for the table depth that Qt imports.
    int maxTables;
};

void PrintTo(const NestingCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordHtmlNesting : public ::testing::TestWithParam<NestingCase> {};

TEST_P(RecordHtmlNesting, IsBoundedAsQtSeesItAndTheTextStays) {
    const NestingCase& c = GetParam();
    const QString out = bounded(c.html);
    EXPECT_LE(simpleDepth(out), c.maxDepth);
    QTextDocument doc;
    doc.setHtml(out);
    EXPECT_LE(tableDepth(doc.rootFrame()), c.maxTables);
    EXPECT_TRUE(doc.toPlainText().contains(QLatin1String("deep"))) << doc.toPlainText().left(200).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, RecordHtmlNesting,
    ::testing::Values(
        NestingCase{"Divs", repeat(QStringLiteral("<div>"), 10000) + "deep" + repeat(QStringLiteral("</div>"), 10000),
                    RecordHtml::kMaxNesting, 0},
        NestingCase{"Spans", repeat(QStringLiteral("<span>"), 5000) + "deep", RecordHtml::kMaxNesting, 0},
        NestingCase{"Tables",
                    repeat(QStringLiteral("<table><tr><td>"), 26) + "deep" +
                        repeat(QStringLiteral("</td></tr></table>"), 26),
                    1000, RecordHtml::kMaxTables},
        // A cell or a row outside a table makes Qt add the table itself.
        NestingCase{"CellsWithoutTables", repeat(QStringLiteral("<div><td>"), 30) + "deep", 1000,
                    RecordHtml::kMaxTables},
        NestingCase{"RowsWithoutTables", repeat(QStringLiteral("<div><tr><td>"), 30) + "deep", 1000,
                    RecordHtml::kMaxTables}),
    [](const ::testing::TestParamInfo<NestingCase>& info) { return std::string(info.param.name); });

TEST(RecordHtml, NestingBeyondTheBoundIsFlattenedNotDropped) {
    const QString html =
        repeat(QStringLiteral("<blockquote>"), 60) + "a" + repeat(QStringLiteral("</blockquote>"), 60) + "<p>after</p>";
    QTextDocument doc;
    doc.setHtml(bounded(html));
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("a\nafter"));
}

TEST(RecordHtml, LongRunsGetABreakOpportunityWithoutSplittingCharacters) {
    for (const QString& unit :
         {QStringLiteral("a"), QStringLiteral("&amp;"), QStringLiteral("\U0001F600"), QStringLiteral("<em>a</em>a")}) {
        const QString html = "<p>" + repeat(unit, 3000) + "</p>";
        const QString out = bounded(html);
        EXPECT_EQ(withoutBreaks(out), html) << unit.toStdString();
        const QStringList runs = out.split(QChar(RecordHtml::kBreak));
        // 3000 units need more than 3000 / kMaxRun breaks.
        EXPECT_GT(runs.size(), 3000 * 1 / RecordHtml::kMaxRun) << unit.toStdString();
        for (const QString& run : runs) {
            EXPECT_LE(run.size(), 20 * RecordHtml::kMaxRun) << unit.toStdString();
            // A break never falls just after an '&' that opens an entity, and never between the
            // two halves of a surrogate pair.
            EXPECT_FALSE(run.endsWith(QLatin1Char('&')) || (!run.isEmpty() && run.at(0).isLowSurrogate()))
                << unit.toStdString();
        }
    }
    // Text that is not shown keeps its characters.
    const QString style = "<style>p { background: url(" + repeat(QStringLiteral("a"), 1000) + ") }</style><p>x</p>";
    EXPECT_EQ(bounded(style), style);
}

TEST(RecordHtml, LongParagraphsAreSplitIntoBlocksOfBoundedLength) {
    // 20000 five-character words make 100000 characters, which must be spread over more than
    // 100000 / kMaxBlock blocks.
    const QString words = repeat(QStringLiteral("word "), 20000);
    QTextDocument doc;
    doc.setHtml(bounded("<p><b>" + words + "</b></p>"));
    EXPECT_GT(doc.blockCount(), 100000 / RecordHtml::kMaxBlock);
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // A split lands within one run after kMaxBlock, plus one for the block's end. The bold
        // from the enclosing element must carry into every block.
        EXPECT_LE(b.length(), RecordHtml::kMaxBlock + RecordHtml::kMaxRun + 1);
        EXPECT_TRUE(b.begin().fragment().charFormat().font().bold());
    }
    EXPECT_EQ(doc.toPlainText().simplified(), words.simplified());
}

TEST(RecordHtml, TooManyElementsAreCutAtTheLastOneThatFits) {
    const QString unit = QStringLiteral("<div><b>x</b></div>");
    bool cut = true;
    // (kMaxElements / 2 - 1) units of 2 elements each, plus body and one empty div, make exactly
    // kMaxElements elements. So input right at the bound passes untouched.
    const QString all = "<body>" + repeat(unit, RecordHtml::kMaxElements / 2 - 1) + "<div></div></body>";
    EXPECT_EQ(bounded(all, &cut), all);
    EXPECT_FALSE(cut);
    const QString out = bounded("<body>" + repeat(unit, RecordHtml::kMaxElements) + "</body>", &cut);
    EXPECT_TRUE(cut);
    // After the cut, the divs, the bold elements and the body together count exactly kMaxElements.
    EXPECT_EQ(out.count(QLatin1String("<div>")) + out.count(QLatin1String("<b>")) + 1, RecordHtml::kMaxElements);
    EXPECT_TRUE(out.endsWith(QLatin1String("</body>")));
}

TEST(RecordHtml, LongMarkdownIsCutAtALineEnd) {
    bool cut = true;
    EXPECT_EQ(RecordHtml::shownMarkdown(QStringLiteral("short\ntext"), cut), QStringLiteral("short\ntext"));
    EXPECT_FALSE(cut);
    // Each line is 21 characters, so a cut at a line end lands within 30 characters of
    // kMaxMarkdown and keeps whole lines only.
    const QString lines = repeat(QStringLiteral("a line of the record\n"), 20000);
    const QString shown = RecordHtml::shownMarkdown(lines, cut);
    EXPECT_TRUE(cut);
    EXPECT_LE(shown.size(), RecordHtml::kMaxMarkdown);
    EXPECT_GT(shown.size(), RecordHtml::kMaxMarkdown - 30);
    EXPECT_TRUE(shown.endsWith(QLatin1String("record\n")));
    EXPECT_TRUE(lines.startsWith(shown));
}
