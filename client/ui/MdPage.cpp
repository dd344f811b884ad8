// The rendered page's colours, font size and HTML.
#include "MdPage.h"

#include "UiMath.h"

ColorScheme MdPage::colorScheme(int index) {
    // clang-format off
    static const char* const schemes[kSchemes][2] = {
        {"1F272D", "8BB9B3"}, // Black
        {"CDE0E7", "194E82"}, // Blue
        {"393D49", "B2A7A2"}, // Gray
        {"CCE3E5", "34621E"}, // Green
        {"FFF4F8", "C64D74"}, // Pink
        {"FFFFFF", "333333"}, // White
        {"F0E4CE", "3B270C"}, // Yellow
    };
    // clang-format on
    const int i = index >= 1 && index < kSchemes ? index : 0;
    return ColorScheme{QString::fromLatin1(schemes[i][0]), QString::fromLatin1(schemes[i][1])};
}

int MdPage::fontPixels(int editorFontSize) {
    // The steps are those the page has always been computed with; the single-precision step decides some
    // roundings.
    const double ratio = (editorFontSize * 16) / 14.0;
    const auto single = float(ratio);
    return int(RoundHalfEven(double(single) * 1.3));
}

QString MdPage::build(const QString& renderedHtml, int editorFontSize, int schemeIndex) {
    const ColorScheme scheme = colorScheme(schemeIndex);
    QString page;
    page.reserve(renderedHtml.size() + 256);
    page += QStringLiteral("<head><style type=\"text/css\">body {font-family: \"Microsoft Yahei\",Arial;font-size: ");
    page += QString::number(fontPixels(editorFontSize));
    page += QStringLiteral("px;color: #");
    page += scheme.text;
    page += QStringLiteral(";background-color: #");
    page += scheme.background;
    page += QStringLiteral(";line-height:150%} </style></head><body>");
    page += renderedHtml;
    page += QStringLiteral("</body>");
    return page;
}
