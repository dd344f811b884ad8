// Where the parts of an entry of the drawer's recent list lie, for painting and for hit tests: the picture and
// the names fill the entry, and every entry but the first carries a removal glyph at its right end. The first
// entry is the current database, which cannot be removed from the list.
#pragma once

#include <QPoint>
#include <QRect>

class RecentEntryLayout {
  public:
    enum class Part { None, Entry, Accessory };

    // The side of the square that holds the removal glyph, and its distance from the entry's right edge.
    static constexpr int kAccessorySize = 24;
    static constexpr int kAccessoryMargin = 6;

    static bool hasAccessory(int row) { return row > 0; }
    // The glyph's square, centred in the height of the entry at its right end.
    static QRect accessoryRect(const QRect& entry);
    // The room left for the picture and the names of the entry at row.
    static QRect textRect(const QRect& entry, int row);
    // The part of the entry at row (whose rectangle is entry) that pos hits; the glyph answers for the whole
    // strip of the entry right of textRect.
    static Part hitTest(const QRect& entry, int row, const QPoint& pos);
};
