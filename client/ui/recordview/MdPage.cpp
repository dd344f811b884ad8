// The rendered page's colours, font size and HTML.
#include "recordview/MdPage.h"

#include "widgets/UiMath.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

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
    page.reserve(renderedHtml.size() + 160);
    page += QStringLiteral("<body style=\"font-family: &quot;Microsoft Yahei&quot;,Arial;font-size: ");
    page += QString::number(fontPixels(editorFontSize));
    page += QStringLiteral("px;color: #");
    page += scheme.text;
    page += QStringLiteral(";background-color: #");
    page += scheme.background;
    page += QStringLiteral(";\">");
    page += renderedHtml;
    page += QStringLiteral("</body>");
    return page;
}

void MdPage::applyLineHeight(QTextDocument& doc) {
    // One edit block: a change announced per block would cost as much as the style sheet this replaces.
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (format.hasProperty(QTextFormat::LineHeightType))
            continue;
        format.setLineHeight(kLineHeightPercent, QTextBlockFormat::ProportionalHeight);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
    cursor.endEditBlock();
}
