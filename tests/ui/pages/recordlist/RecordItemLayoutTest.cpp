// The record list item's geometry without a widget: where the tag buttons go and what they are named, how
// wide they are, and which part of the item a point falls on, in the normal and the multi-select layout.
#include "pages/recordlist/RecordItemLayout.h"

#include <gtest/gtest.h>

namespace {

// A stand-in for the list's font: 7 units for an ASCII character, 13.5 for any other (CJK) one, so that
// CJK tags give the half widths that the rounding must settle.
qreal fakeWidth(const QString& text) {
    qreal width = 0;
    for (const QChar c : text)
        width += c.unicode() < 0x80 ? 7 : 13.5;
    return width;
}

struct Button {
    const char* name;
    const char* text;
    qreal left;
    int width;
};

struct TagCase {
    int itemIndex;
    const char* tags;
    std::vector<Button> buttons;
    qreal detailWidth = 0;
};

class RecordItemTags : public ::testing::TestWithParam<TagCase> {};

// An item 400 wide: its content ends at 389, so the first button's right edge is at 389 - 45 = 344.
TEST_P(RecordItemTags, ButtonsRunLeftFromTheRightEdgeWithTheirNames) {
    const TagCase c = GetParam();
    const QRectF item(0, 56 * c.itemIndex, 400, 56);
    const RecordItemLayout layout(item, c.itemIndex, QString::fromUtf8(c.tags), false, fakeWidth, c.detailWidth);
    ASSERT_EQ(layout.tagButtons().size(), qsizetype(c.buttons.size()));
    for (std::size_t i = 0; i < c.buttons.size(); ++i) {
        const RecordItemLayout::TagButton& b = layout.tagButtons()[qsizetype(i)];
        EXPECT_EQ(b.name, QString::fromLatin1(c.buttons[i].name));
        EXPECT_EQ(b.text, QString::fromUtf8(c.buttons[i].text));
        EXPECT_DOUBLE_EQ(b.rect.left(), c.buttons[i].left) << b.name.toStdString();
        EXPECT_DOUBLE_EQ(b.rect.width(), c.buttons[i].width) << b.name.toStdString();
        EXPECT_DOUBLE_EQ(b.rect.top(), item.top() + 30);
        EXPECT_DOUBLE_EQ(b.rect.height(), 20);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Tags, RecordItemTags, ::testing::Values(
    TagCase{3, "a,b", {{"ItemTag_3_2", "a", 319, 25}, {"ItemTag_3_3", "b", 284, 25}}},
    TagCase{3, "a,,b", {{"ItemTag_3_3", "a", 319, 25}, {"ItemTag_3_4", "b", 284, 25}}},
    TagCase{0, "工作,生活", {{"ItemTag_0_2", "工作", 299, 45}, {"ItemTag_0_3", "生活", 244, 45}}},
    // 13.5 + 18 = 31.5 rounds to 32, 40.5 + 18 = 58.5 to 58: halves go to the even number.
    TagCase{5, "工", {{"ItemTag_5_1", "工", 312, 32}}},
    TagCase{5, "工作作", {{"ItemTag_5_1", "工作作", 286, 58}}},
    TagCase{1, "\"a b\",c", {{"ItemTag_1_2", "a b", 305, 39}, {"ItemTag_1_3", "c", 270, 25}}},
    TagCase{7, "", {}},
    // A third button 116 wide would start at 389 - 297 - 116 = -24, left of the title's column at 60.
    TagCase{2, "abcdefghijklmn,opqrstuvwxyzab,cdefghijklmnop",
            {{"ItemTag_2_3", "abcdefghijklmn", 228, 116}, {"ItemTag_2_4", "opqrstuvwxyzab", 102, 116}}},
    // A creation time 125 wide ends at 185; with the gap of 8 a button may start at 193 or further right.
    TagCase{2, "abcdefghijklmn,opqrstuvwxyzab", {{"ItemTag_2_2", "abcdefghijklmn", 228, 116}}, 125},
    TagCase{2, "工作,生活,abcd", {{"ItemTag_2_3", "工作", 299, 45}, {"ItemTag_2_4", "生活", 244, 45}}, 125}));
// clang-format on

struct HitCase {
    bool multiSelect;
    qreal x, y;
    RecordItemLayout::Part part;
    const char* tag;
};

class RecordItemHit : public ::testing::TestWithParam<HitCase> {};

// Item 0, 400 wide, titled in Chinese and tagged 工作 (299 to 344) and a (264 to 289).
TEST_P(RecordItemHit, APointFallsOnOnePart) {
    const HitCase c = GetParam();
    const RecordItemLayout layout(QRectF(0, 0, 400, 56), 0, QStringLiteral("工作,a"), c.multiSelect, fakeWidth);
    const RecordItemLayout::Hit hit = layout.hitTest(QPointF(c.x, c.y));
    EXPECT_EQ(hit.part, c.part) << c.x << "," << c.y;
    EXPECT_EQ(hit.tag, QString::fromUtf8(c.tag));
}

using P = RecordItemLayout::Part;
// clang-format off
INSTANTIATE_TEST_SUITE_P(Points, RecordItemHit, ::testing::Values(
    HitCase{false, 30, 28, P::Picture, ""},
    HitCase{false, 14, 12, P::Picture, ""},      // the picture's top-left corner belongs to it
    HitCase{false, 46, 28, P::Body, ""},         // its right edge does not
    HitCase{false, 13, 28, P::Body, ""},
    HitCase{false, 30, 11, P::Body, ""},
    HitCase{false, 300, 40, P::TagButton, "工作"},
    HitCase{false, 343, 49, P::TagButton, "工作"},
    HitCase{false, 344, 40, P::Body, ""},
    HitCase{false, 270, 35, P::TagButton, "a"},
    HitCase{false, 295, 40, P::Body, ""},        // the gap between two buttons
    HitCase{false, 300, 29, P::Body, ""},        // above the buttons: the title
    HitCase{false, 200, 10, P::Body, ""},
    HitCase{false, 400, 10, P::None, ""},
    HitCase{false, 10, 56, P::None, ""},         // the bottom edge is the next item's
    HitCase{true, 20, 25, P::Check, ""},
    HitCase{true, 30, 28, P::Check, ""},
    HitCase{true, 40, 28, P::Body, ""},
    HitCase{true, 50, 28, P::Picture, ""},
    HitCase{true, 300, 40, P::TagButton, "工作"}));
// clang-format on

TEST(RecordItemLayout, MultiSelectMovesTheContentRightAndNarrowsTheText) {
    const RecordItemLayout normal(QRectF(0, 0, 400, 56), 0, QString(), false, fakeWidth);
    const RecordItemLayout multi(QRectF(0, 0, 400, 56), 0, QString(), true, fakeWidth);
    EXPECT_EQ(normal.picture(), QRectF(14, 12, 32, 32));
    EXPECT_EQ(normal.text(), QRectF(60, 4, 329, 31));
    EXPECT_EQ(normal.detail(), QRectF(60, 26, 329, 26));
    EXPECT_TRUE(normal.check().isNull());
    EXPECT_EQ(multi.check(), QRectF(15, 18, 20, 20));
    EXPECT_EQ(multi.picture(), QRectF(44, 12, 32, 32));
    EXPECT_EQ(multi.text(), QRectF(90, 4, 299, 31));
}

} // namespace
