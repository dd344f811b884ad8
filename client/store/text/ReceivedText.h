// Strict reading of values that arrive from outside, in sync documents and CSV files: decimal integers and
// record password masks. QString::toLongLong is not used for the integers: it skips blanks and reads other
// bases, so "12 34" or "0x10" would pass as numbers.
#pragma once

#include <QStringView>
#include <QtGlobal>

#include <optional>

namespace mirrel {

// An optional sign and ASCII digits, nothing else, within 64 bits.
std::optional<qint64> parseInteger(QStringView text);

// Empty (no record password), or 22 characters of the base64url alphabet: any other mask could never be
// matched by a password, and the record would stay locked for good.
bool isPasswordMaskText(QStringView mask);

} // namespace mirrel
