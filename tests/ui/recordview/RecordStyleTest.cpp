// What a record's style attributes and legacy size attributes keep: the properties a note needs, each read
// strictly, every length within its range; anything else is dropped rather than passed on.
#include "recordview/RecordStyle.h"

#include <gtest/gtest.h>

struct StyleCase {
    const char* style;
    const char* kept;
};

void PrintTo(const StyleCase& c, std::ostream* os) {
    *os << c.style;
}

class RecordStyleDeclarations : public ::testing::TestWithParam<StyleCase> {};

TEST_P(RecordStyleDeclarations, KeepWhatANoteNeedsWithinRange) {
    const StyleCase c = GetParam();
    EXPECT_EQ(RecordStyle::allowedDeclarations(QString::fromUtf8(c.style)), QString::fromUtf8(c.kept));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Style, RecordStyleDeclarations, ::testing::Values(
    // Colours, weights, decorations and alignment as written.
    StyleCase{"color:red", "color:red"},
    StyleCase{"COLOR: #C00 !important", "color:#c00"},
    StyleCase{"background-color:rgba(0, 0, 0, 0.5)", "background-color:rgba(0, 0, 0, 0.5)"},
    StyleCase{"background:#fff", "background:#fff"},
    StyleCase{"font-weight:bold;font-style:italic;text-align:center;text-decoration:underline line-through",
              "font-weight:bold;font-style:italic;text-align:center;text-decoration:underline line-through"},
    // Lengths clamped to their unit's range.
    StyleCase{"font-size:30000px", "font-size:144px"},
    StyleCase{"font-size:0.01pt", "font-size:1pt"},
    StyleCase{"font-size:200em", "font-size:4em"},
    StyleCase{"font-size:x-large", "font-size:x-large"},
    StyleCase{"letter-spacing:30000px;word-spacing:-30000px", "letter-spacing:40px;word-spacing:-4px"},
    StyleCase{"line-height:30000px", "line-height:200px"},
    StyleCase{"line-height:150%", "line-height:150%"},
    StyleCase{"margin:1px 30000px;padding-left:-5px", "margin:1px 200px;padding-left:0px"},
    StyleCase{"margin:auto 0", "margin:auto 0"},
    // Dropped: properties a note does not need, values not read cleanly, and what could fetch or hide.
    StyleCase{"font-family:Arial;width:30000px;position:absolute;white-space:pre;display:none", ""},
    StyleCase{"background:#fff url(a.png)", ""},
    StyleCase{"background-image:url(a.png)", ""},
    StyleCase{"color:expression(alert(1))", ""},
    StyleCase{"color:r&#101;d;font-size:3&#48;000px", ""},
    StyleCase{"font-size:1e9px;line-height:3;margin:1px 2px 3px 4px 5px", ""},
    StyleCase{"color:red;;font-size;:x", "color:red"}));
// clang-format on

TEST(RecordStyleAttributes, LegacySizesAreClampedOrDropped) {
    EXPECT_EQ(RecordStyle::clampedExtent(u"30000"), QStringLiteral("4096"));
    EXPECT_EQ(RecordStyle::clampedExtent(u" 120px "), QStringLiteral("120"));
    EXPECT_EQ(RecordStyle::clampedExtent(u"250%"), QStringLiteral("100%"));
    EXPECT_EQ(RecordStyle::clampedExtent(u"12em"), QString());
    EXPECT_EQ(RecordStyle::clampedPixels(u"30000", RecordStyle::kMaxTableSpacing), QStringLiteral("64"));
    EXPECT_EQ(RecordStyle::clampedPixels(u"-3", RecordStyle::kMaxTableSpacing), QStringLiteral("0"));
    EXPECT_EQ(RecordStyle::clampedPixels(u"x", RecordStyle::kMaxTableSpacing), QString());
    EXPECT_EQ(RecordStyle::clampedFontSize(u"30000"), QStringLiteral("7"));
    EXPECT_EQ(RecordStyle::clampedFontSize(u"0"), QStringLiteral("1"));
    EXPECT_EQ(RecordStyle::clampedFontSize(u"+9"), QStringLiteral("+4"));
    EXPECT_EQ(RecordStyle::clampedFontSize(u"-9"), QStringLiteral("-4"));
    EXPECT_EQ(RecordStyle::clampedFontSize(u"big"), QString());
}
