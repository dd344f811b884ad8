// The HTML page in which a record's rendered Markdown is shown: the colour schemes that colour both the page
// and the editor, the page's font size in pixels derived from the editor's point size, and the page itself.
// Plain functions, so that the numbers can be checked without a window.
//
// The page's look is its body's: font, size and colours in the body's style attribute, and a line height that
// the document gives every block after the import (applyLineHeight). A style sheet would say the same, but Qt
// runs a style sheet's selectors on every element of the page, which costs as much again as the import itself.
#pragma once

#include <QString>

class QTextDocument;

struct ColorScheme {
    // Six hexadecimal digits each (red, green, blue), without a prefix.
    QString background;
    QString text;
};

class MdPage {
  public:
    // The number of colour schemes and of font sizes the record page offers, and the defaults it falls back to.
    static constexpr int kSchemes = 7;
    static constexpr int kDefaultScheme = 5;
    static constexpr int kFontSizes = 8;
    static constexpr int kDefaultFontSize = 0;

    // The scheme of an index of the colour box; any index outside 1 to 6 gives the dark scheme of index 0.
    static ColorScheme colorScheme(int index);
    // The page's font size in pixels for the editor's font size.
    static int fontPixels(int editorFontSize);
    // The line height of the page's blocks, in percent of the font's.
    static constexpr int kLineHeightPercent = 150;

    // The page around renderedHtml. The rendered text is joined in, never formatted: a "%" in a record stays
    // a "%".
    static QString build(const QString& renderedHtml, int editorFontSize, int schemeIndex);
    // Gives every block of the imported page that states no line height of its own the page's.
    static void applyLineHeight(QTextDocument& doc);
};
