// Where a click on an entry of the recent list lands: on the entry, on its removal glyph, or nowhere.
#include "overlays/RecentEntryLayout.h"

#include <gtest/gtest.h>

namespace {

using Part = RecentEntryLayout::Part;

// An entry 260 wide and 40 high at the top of the list; its glyph strip is the last 36 units.
const QRect kEntry(0, 40, 260, 40);

struct HitCase {
    int row;
    QPoint pos;
    Part part;
};

class RecentEntryHit : public ::testing::TestWithParam<HitCase> {};

TEST_P(RecentEntryHit, FindsThePartUnderThePointer) {
    const HitCase c = GetParam();
    EXPECT_EQ(RecentEntryLayout::hitTest(kEntry, c.row, c.pos), c.part) << c.pos.x() << "," << c.pos.y();
}

INSTANTIATE_TEST_SUITE_P(Entries, RecentEntryHit,
                         ::testing::Values(HitCase{1, {10, 60}, Part::Entry}, HitCase{1, {223, 60}, Part::Entry},
                                           HitCase{1, {224, 60}, Part::Accessory},
                                           HitCase{1, {247, 60}, Part::Accessory},
                                           HitCase{1, {259, 41}, Part::Accessory}, HitCase{1, {260, 60}, Part::None},
                                           HitCase{1, {100, 39}, Part::None}, HitCase{1, {100, 80}, Part::None},
                                           // The first entry, the current database, has no glyph.
                                           HitCase{0, {247, 60}, Part::Entry}, HitCase{-1, {10, 60}, Part::None}));

TEST(RecentEntryLayout, TheGlyphSitsCentredInItsStripAndTheNamesStopBeforeIt) {
    EXPECT_EQ(RecentEntryLayout::accessoryRect(kEntry), QRect(230, 48, 24, 24));
    EXPECT_EQ(RecentEntryLayout::textRect(kEntry, 1), QRect(0, 40, 224, 40));
    EXPECT_EQ(RecentEntryLayout::textRect(kEntry, 0), kEntry);
}

} // namespace
