// What a record's HTML may say of its looks. A style the view applies can cost without bound: a font or a line
// some thousands of pixels high, a spacing that spreads a word across a million pixels, a picture or table of
// any size. So a record's style attributes keep only the properties a note needs, each value read strictly
// and every length clamped; the legacy attributes of size are clamped the same way. A value that is not read
// cleanly is dropped, never passed on: Qt would read what is left of it in its own way.
#pragma once

#include <QString>
#include <QStringView>

namespace RecordStyle {

// The largest width or height, in pixels, of a picture, table or cell.
constexpr int kMaxExtent = 4096;
// The largest cell padding, cell spacing and table border, in pixels.
constexpr int kMaxTableSpacing = 64;

// The declarations of a style attribute that the view keeps, written anew; empty when none is kept.
QString allowedDeclarations(QStringView style);
// A width or height attribute: a number of pixels up to kMaxExtent, or a percentage up to 100; empty when the
// value is neither.
QString clampedExtent(QStringView value);
// A number of pixels between 0 and max; empty when the value is no number.
QString clampedPixels(QStringView value, int max);
// The size attribute of <font>: 1 to 7, or a change of -4 to +4; empty when the value is neither.
QString clampedFontSize(QStringView value);

} // namespace RecordStyle
