// What the record view is given to show, bounded so that no record holds the window. Qt's HTML importer and
// its text layout have costs that grow faster than the text in a few shapes, all reachable from a record:
// elements nested level in level (each level costs more than the one above it, tables double it), runs of
// text without a place to break a line (each line of the run is measured from the run's start), and very
// long blocks (a block is laid out whole, again whenever the view's width changes). And any text costs in
// proportion to its size. The bounds:
//
// (1) At most kMaxMarkdown characters of a record's Markdown are rendered, cut at a line end.
// (2) At most kMaxElements elements reach the view; the HTML is cut after the last one.
// (3) Elements are nested at most kMaxNesting deep and tables at most kMaxTables deep; a start tag that would
//     nest deeper is left out with its end tag, so its content is shown flattened into the element around it.
// (4) A run of text without white space gets an invisible break opportunity (a zero-width space) every
//     kMaxRun characters, inline tags counting as kTagWeight characters each.
// (5) A paragraph, division or preformatted block of more than kMaxBlock characters is split into blocks of
//     that size at white space (at a line end in preformatted text).
//
// What is cut is followed by a notice. The nesting follows Qt's own HTML parser: an end tag closes the
// nearest open element of its name and every element inside it, table cells and rows close what is open
// inside their row or table, and a paragraph closes an open paragraph.
#pragma once

#include <QString>

class RecordHtml {
  public:
    static constexpr qsizetype kMaxMarkdown = 256 * 1024;
    static constexpr int kMaxElements = 30000;
    static constexpr int kMaxNesting = 48;
    static constexpr int kMaxTables = 4;
    static constexpr int kMaxRun = 128;
    static constexpr int kTagWeight = 8;
    static constexpr int kMaxBlock = 16 * 1024;
    // The break opportunity put into long runs.
    static constexpr char16_t kBreak = u'\u200B';

    // The part of markdown that is rendered; `cut` is set when that is not all of it.
    static QString shownMarkdown(const QString& markdown, bool& cut);
    // html within the bounds; `cut` is set when elements were left out at the end.
    static QString bounded(const QString& html, bool& cut);
    // The HTML of the line that follows a cut record, saying so in `text`.
    static QString cutNotice(const QString& text);
};
