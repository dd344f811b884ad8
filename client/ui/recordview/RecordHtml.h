// What the record view is given to show, bounded so that no record holds the window. Qt's HTML importer and
// its text layout have costs that grow faster than the text in a few shapes, all reachable from a record:
// elements nested level in level (each level costs more than the one above it, tables double it), runs of
// text without a place to break a line (each line of the run is measured from the run's start), very long
// blocks (a block is laid out whole, again whenever the view's width changes), tables whose grid is far larger
// than their cells (a span of thousands of columns), and style that makes a glyph, a line or a picture
// thousands of pixels large. And any text costs in proportion to its size and its elements. The bounds:
//
// (1) At most kMaxMarkdown characters and kMaxMarkdownLines lines of a record's Markdown are rendered, cut at a
//     line end: the Markdown renderer's work grows with the blocks, and a block takes a line at least. The
//     renderer's work grows faster with emphasis, so the Markdown is cut as well before its star number
//     kMaxMarkdownStars + 1: that many stars can make elements that cost all the budget of (2), which
//     would cut the HTML there in any case.
// (2) At most kMaxElements elements reach the view, and what the view imports and lays out costs at most
//     kMaxCost, counted in characters of plain text, which is what Qt's cost is measured against: a block
//     element costs kBlockCost, an inline one or a line of preformatted text kInlineCost, an element whose
//     attributes give it a format of its own kFormatCost more, a position of a table's grid kCellCost. Tables
//     have at most kMaxTableCells positions in all, as a table is laid out whole, and a list at most
//     kMaxListItems items, as each item costs in proportion to the items before it. The HTML is cut before the
//     first start tag that would go beyond a bound, or at white space once the budget is spent.
// (3) Elements are nested at most kMaxNesting deep and tables at most kMaxTables deep; a start tag that would
//     nest deeper is left out with its end tag, so its content is shown flattened into the element around it.
// (4) A run of text without white space gets an invisible break opportunity (a zero-width space) every
//     kMaxRun characters, inline tags counting as kTagWeight characters each.
// (5) A paragraph, division or preformatted block of more than kMaxBlock characters is split into blocks of
//     that size at white space (at a line end in preformatted text); inline tags count as kBlockTagWeight
//     characters each, as each one ends a run the line layout measures on its own. Any other block ends the
//     record when it grows beyond kMaxUnsplitBlock.
// (6) A cell spans at most kMaxSpan columns and rows, and never more than its table has.
// (7) Style sheets (<style>, <link>) are left out with what they hold; style attributes keep what RecordStyle
//     allows, and the legacy attributes of size are clamped by it.
//
// What is cut is followed by a notice. The nesting follows Qt's own HTML parser: an end tag closes the
// nearest open element of its name and every element inside it, table cells and rows close what is open
// inside their row or table, and a paragraph closes an open paragraph.
#pragma once

#include <QString>

class RecordHtml {
  public:
    static constexpr qsizetype kMaxMarkdown = 256 * 1024;
    static constexpr int kMaxMarkdownLines = 20'000;
    static constexpr int kMaxElements = 15000;
    static constexpr int kMaxNesting = 48;
    static constexpr int kMaxTables = 4;
    static constexpr int kMaxRun = 128;
    static constexpr int kTagWeight = 8;
    static constexpr int kMaxBlock = 16 * 1024;
    static constexpr int kBlockTagWeight = 16;
    static constexpr int kMaxUnsplitBlock = 4 * kMaxBlock;
    static constexpr qint64 kMaxCost = 400'000;
    static constexpr int kBlockCost = 32;
    static constexpr int kInlineCost = 24;
    static constexpr int kMaxMarkdownStars = int(2 * kMaxCost / kInlineCost);
    static constexpr int kFormatCost = 8;
    static constexpr int kCellCost = 50;
    static constexpr int kMaxTableCells = 1500;
    static constexpr int kMaxListItems = 1000;
    static constexpr int kMaxSpan = 64;
    // The break opportunity put into long runs.
    static constexpr char16_t kBreak = u'\u200B';

    // The part of markdown that is rendered; `cut` is set when that is not all of it.
    static QString shownMarkdown(const QString& markdown, bool& cut);
    struct Bounded {
        QString html;
        bool cut = false; // elements were left out at the end
        qint64 cost = 0;  // what laying it out costs
        int pictures = 0; // images and backgrounds it names
    };

    // html within the bounds.
    static Bounded bound(const QString& html);
    // html within the bounds; `cut` is set when elements were left out at the end.
    static QString bounded(const QString& html, bool& cut);
    // The HTML of the line that follows a cut record, saying so in `text`.
    static QString cutNotice(const QString& text);
};
