// The bounds of what the record view is given: ordinary records pass unchanged; deep nesting, nested tables,
// long runs without a break, long blocks and documents of too many elements come out within the bounds, as
// Qt's own importer sees them, with their text kept.
#include "recordview/RecordHtml.h"

#include "MrEncrypt.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace {

QString repeat(const QString& s, int n) {
    QString out;
    out.reserve(s.size() * n);
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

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
    bool cut = true;
    EXPECT_EQ(bounded(html, &cut), html);
    EXPECT_FALSE(cut);
}

struct NestingCase {
    const char* name;
    QString html;
    int maxDepth;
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
    // As many of each as make a block that is not split.
    for (const auto& [unit, count] :
         {std::pair{QStringLiteral("a"), 3000}, std::pair{QStringLiteral("&amp;"), 3000},
          std::pair{QStringLiteral("\U0001F600"), 3000}, std::pair{QStringLiteral("<em>a</em>a"), 400}}) {
        const QString html = "<p>" + repeat(unit, count) + "</p>";
        const QString out = bounded(html);
        EXPECT_EQ(withoutBreaks(out), html) << unit.toStdString();
        const QStringList runs = out.split(QChar(RecordHtml::kBreak));
        EXPECT_GT(runs.size(), count / RecordHtml::kMaxRun) << unit.toStdString();
        for (const QString& run : runs) {
            EXPECT_LE(run.size(), 20 * RecordHtml::kMaxRun) << unit.toStdString();
            EXPECT_FALSE(run.endsWith(QLatin1Char('&')) || (!run.isEmpty() && run.at(0).isLowSurrogate()))
                << unit.toStdString();
        }
    }
    // Text that is not shown keeps its characters.
    const QString title = "<title>" + repeat(QStringLiteral("a"), 1000) + "</title><p>x</p>";
    EXPECT_EQ(bounded(title), title);
}

TEST(RecordHtml, LongParagraphsAreSplitIntoBlocksOfBoundedLength) {
    const QString words = repeat(QStringLiteral("word "), 20000);
    QTextDocument doc;
    doc.setHtml(bounded("<p><b>" + words + "</b></p>"));
    EXPECT_GT(doc.blockCount(), 100000 / RecordHtml::kMaxBlock);
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        EXPECT_LE(b.length(), RecordHtml::kMaxBlock + RecordHtml::kMaxRun + 1);
        EXPECT_TRUE(b.begin().fragment().charFormat().font().bold());
    }
    EXPECT_EQ(doc.toPlainText().simplified(), words.simplified());
}

TEST(RecordHtml, TooManyElementsAreCutAtTheLastOneThatFits) {
    const QString unit = QStringLiteral("<b>x</b>");
    bool cut = true;
    const QString all = "<body>" + repeat(unit, RecordHtml::kMaxElements - 2) + "<i></i></body>";
    EXPECT_EQ(withoutBreaks(bounded(all, &cut)), all);
    EXPECT_FALSE(cut);
    const QString out = bounded("<body>" + repeat(unit, RecordHtml::kMaxElements) + "</body>", &cut);
    EXPECT_TRUE(cut);
    EXPECT_EQ(out.count(QLatin1String("<b>")) + 1, RecordHtml::kMaxElements);
    EXPECT_TRUE(out.endsWith(QLatin1String("</body>")));
}

TEST(RecordHtml, LongMarkdownIsCutAtALineEnd) {
    bool cut = true;
    EXPECT_EQ(RecordHtml::shownMarkdown(QStringLiteral("short\ntext"), cut), QStringLiteral("short\ntext"));
    EXPECT_FALSE(cut);
    const QString lines = repeat(QStringLiteral("a line of the record\n"), 20000);
    const QString shown = RecordHtml::shownMarkdown(lines, cut);
    EXPECT_TRUE(cut);
    EXPECT_LE(shown.size(), RecordHtml::kMaxMarkdown);
    EXPECT_GT(shown.size(), RecordHtml::kMaxMarkdown - 30);
    EXPECT_TRUE(shown.endsWith(QLatin1String("record\n")));
    EXPECT_TRUE(lines.startsWith(shown));
    // Short lines: as many as are rendered.
    const QString paragraphs = repeat(QStringLiteral("a\n\n"), RecordHtml::kMaxMarkdownLines);
    const QString some = RecordHtml::shownMarkdown(paragraphs, cut);
    EXPECT_TRUE(cut);
    EXPECT_EQ(some.count(QLatin1Char('\n')), RecordHtml::kMaxMarkdownLines);
    EXPECT_TRUE(paragraphs.startsWith(some));
    EXPECT_EQ(RecordHtml::shownMarkdown(some, cut), some);
    EXPECT_FALSE(cut);
    // Stars: the whole lines before the one that goes beyond the bound, or the line up to it.
    const QString starLine = repeat(QStringLiteral("*a"), RecordHtml::kMaxMarkdownStars / 2 + 1) + "\n";
    EXPECT_EQ(RecordHtml::shownMarkdown(starLine + starLine, cut), starLine);
    EXPECT_TRUE(cut);
    const QString stars = repeat(QStringLiteral("*a"), RecordHtml::kMaxMarkdownStars);
    EXPECT_EQ(RecordHtml::shownMarkdown(stars + "*", cut), stars);
    EXPECT_TRUE(cut);
    EXPECT_EQ(RecordHtml::shownMarkdown(stars, cut), stars);
    EXPECT_FALSE(cut);
}

// ---------------------------------------------------------------------------------------------------------
// Style sheets, style and size attributes, and spans as a record may write them.

struct RewriteCase {
    const char* name;
    QString html;
    QString shown;
};

void PrintTo(const RewriteCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordHtmlRewrite : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(RecordHtmlRewrite, KeepsWhatANoteNeedsWithinBounds) {
    const RewriteCase& c = GetParam();
    EXPECT_EQ(bounded(c.html), c.shown);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Attributes, RecordHtmlRewrite, ::testing::Values(
    RewriteCase{"StyleSheet", "<style>p{font-size:30000px}</style><p>x</p>", "<p>x</p>"},
    RewriteCase{"StyleSheetWithMarkup", "<STYLE type=text/css>p{}<b>y</b></style ><p>x</p>", "<p>x</p>"},
    RewriteCase{"StyleSheetNeverClosed", "<p>x</p><style>p{}<p>y</p>", "<p>x</p>"},
    RewriteCase{"LinkedStyleSheet", "<link rel=\"stylesheet\" href=\"data:text/css,p{}\"><p>x</p>", "<p>x</p>"},
    RewriteCase{"StyleAttribute",
                "<p style=\"font-size:30000px;letter-spacing:-900px;color:#c00;font-family:x\">x</p>",
                "<p style=\"font-size:144px;letter-spacing:-4px;color:#c00\">x</p>"},
    RewriteCase{"StyleAttributeAsWritten", "<span style=\"font-weight:bold\">x</span>",
                "<span style=\"font-weight:bold\">x</span>"},
    RewriteCase{"StyleAttributeOfNothingKept", "<img src=\"a.png\" style='background-image:url(b.png)' alt=a>",
                "<img src=\"a.png\" alt=a>"},
    RewriteCase{"LegacySizes", "<img src=\"a.png\" width=30000 height=\"50%\"><font size=30000>x</font>",
                "<img src=\"a.png\" width=\"4096\" height=\"50%\"><font size=\"7\">x</font>"},
    RewriteCase{"TableSpacing", "<table border=30000 cellpadding=2><tr><td>x</td></tr></table>",
                "<table border=\"64\" cellpadding=2><tr><td>x</td></tr></table>"},
    // A span goes no further than the table's widest row, or its rows.
    RewriteCase{"ColumnSpan", "<table><tr><td colspan=30000>x</td></tr><tr><td>a</td><td>b</td></tr></table>",
                "<table><tr><td colspan=\"2\">x</td></tr><tr><td>a</td><td>b</td></tr></table>"},
    RewriteCase{"ColumnSpanWithinTheTable", "<table><tr><td colspan=2>x</td></tr><tr><td>a</td><td>b</td></tr></table>",
                "<table><tr><td colspan=2>x</td></tr><tr><td>a</td><td>b</td></tr></table>"},
    RewriteCase{"RowSpan", "<table><tr><td rowspan=\"30000\">x</td></tr><tr><td>y</td></tr></table>",
                "<table><tr><td rowspan=\"2\">x</td></tr><tr><td>y</td></tr></table>"},
    RewriteCase{"SpanOfAWideTable",
                "<table><tr>" + repeat(QStringLiteral("<td></td>"), 100) + "</tr><tr><td colspan=90></td></tr></table>",
                "<table><tr>" + repeat(QStringLiteral("<td></td>"), 100) + "</tr><tr><td colspan=\"64\"></td></tr></table>"},
    // Qt reads entities in the names of elements and attributes too.
    RewriteCase{"NamesWrittenWithEntities", "<p sty&#108;e=\"font-size:30000px\">x</p><t&#100;>y", "<p>x</p>y"}),
    [](const ::testing::TestParamInfo<RewriteCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(RecordHtml, WhatCostsMoreThanTheBudgetIsCutAtATagOrAtWhiteSpace) {
    // Paragraphs, cut before the first start tag beyond the budget.
    const RecordHtml::Bounded paragraphs = RecordHtml::bound(repeat(QStringLiteral("<p>a</p>"), 30000));
    EXPECT_TRUE(paragraphs.cut);
    EXPECT_LE(paragraphs.cost, RecordHtml::kMaxCost);
    EXPECT_GT(paragraphs.html.count(QLatin1String("<p>")), RecordHtml::kMaxCost / (RecordHtml::kBlockCost + 1) - 10);
    // Lines of preformatted text, each a block of its own, cut at a line end.
    const RecordHtml::Bounded lines = RecordHtml::bound("<pre>" + repeat(QStringLiteral("x\n"), 100000) + "</pre>");
    EXPECT_TRUE(lines.cut);
    EXPECT_LE(lines.cost, RecordHtml::kMaxCost + RecordHtml::kInlineCost);
    EXPECT_TRUE(lines.html.endsWith(QLatin1String("x</pre>")));
    // Text alone never reaches the budget within the Markdown that is rendered.
    EXPECT_FALSE(RecordHtml::bound("<p>" + repeat(QStringLiteral("word "), RecordHtml::kMaxMarkdown / 5) + "</p>").cut);
}

TEST(RecordHtml, TablesAndListsEndWhereTheyWouldGrowTooCostly) {
    // A grid far larger than its cells: the rows that fit.
    const QString wide = "<table><tr>" + repeat(QStringLiteral("<td>c</td>"), 100) + "</tr>" +
                         repeat(QStringLiteral("<tr><td>r</td></tr>"), 300) + "</table>";
    bool cut = false;
    QTextDocument doc;
    doc.setHtml(bounded(wide, &cut));
    EXPECT_TRUE(cut);
    const auto* table = qobject_cast<const QTextTable*>(doc.rootFrame()->childFrames().value(0));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->columns(), 100);
    EXPECT_EQ(table->rows(), RecordHtml::kMaxTableCells / 100);
    // Cells written as empty elements are cells all the same.
    QTextDocument closed;
    closed.setHtml(bounded("<table><tr>" + repeat(QStringLiteral("<td/>"), 3000) + "</tr></table>", &cut));
    EXPECT_TRUE(cut);
    const auto* row = qobject_cast<const QTextTable*>(closed.rootFrame()->childFrames().value(0));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->columns(), RecordHtml::kMaxTableCells);
    // A list: the items that fit; the next list is another list.
    const QString list = "<ul>" + repeat(QStringLiteral("<li>a</li>"), 3000) + "</ul>";
    EXPECT_EQ(bounded(list, &cut).count(QLatin1String("<li>")), RecordHtml::kMaxListItems);
    EXPECT_TRUE(cut);
    const QString lists = repeat("<ol>" + repeat(QStringLiteral("<li>a</li>"), RecordHtml::kMaxListItems) + "</ol>", 2);
    EXPECT_EQ(bounded(lists, &cut), lists);
    EXPECT_FALSE(cut);
}

TEST(RecordHtml, InlineElementsEndLongBlocksSooner) {
    QTextDocument doc;
    doc.setHtml(bounded("<p>" + repeat(QStringLiteral("<em>a</em>a"), 12000) + "</p>"));
    EXPECT_GT(doc.blockCount(), 12000 * 2 * RecordHtml::kBlockTagWeight / RecordHtml::kMaxBlock);
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        int runs = 0;
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it)
            ++runs;
        EXPECT_LE(runs, 2 * RecordHtml::kMaxBlock / RecordHtml::kBlockTagWeight + 2 * RecordHtml::kMaxRun);
    }
    // A block that cannot be split ends the record when it grows too long.
    bool cut = false;
    const QString item = bounded("<ul><li>" + repeat(QStringLiteral("word "), 30000) + "</li></ul>", &cut);
    EXPECT_TRUE(cut);
    EXPECT_LE(item.size(), RecordHtml::kMaxUnsplitBlock + 32);
}

TEST(RecordHtml, CountsThePicturesItNames) {
    EXPECT_EQ(RecordHtml::bound(QStringLiteral("<p><img src=\"a.png\"><img alt=x></p><table background=\"b.png\">"
                                               "<tr><td>c</td></tr></table>"))
                  .pictures,
              2);
}
