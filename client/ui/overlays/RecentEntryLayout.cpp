// The recent list's entry geometry.
#include "overlays/RecentEntryLayout.h"

QRect RecentEntryLayout::accessoryRect(const QRect& entry) {
    const int left = entry.right() + 1 - kAccessoryMargin - kAccessorySize;
    const int top = entry.top() + (entry.height() - kAccessorySize) / 2;
    return QRect(left, top, kAccessorySize, kAccessorySize);
}

QRect RecentEntryLayout::textRect(const QRect& entry, int row) {
    if (!hasAccessory(row))
        return entry;
    return entry.adjusted(0, 0, -(kAccessorySize + 2 * kAccessoryMargin), 0);
}

RecentEntryLayout::Part RecentEntryLayout::hitTest(const QRect& entry, int row, const QPoint& pos) {
    if (row < 0 || !entry.contains(pos))
        return Part::None;
    // The whole strip right of the names answers for the glyph, so a click just beside it removes nothing else.
    if (!textRect(entry, row).contains(pos))
        return Part::Accessory;
    return Part::Entry;
}
