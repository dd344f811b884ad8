// Integers and masks received from outside.
#include "text/ReceivedText.h"

#include <limits>

namespace mirrel {
namespace {

constexpr qsizetype kMaskLength = 22;

bool isBase64UrlChar(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
}

} // namespace

// Empty text or a lone sign gives nullopt.
std::optional<qint64> parseInteger(QStringView text) {
    qsizetype pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'-' || text[pos] == u'+')) {
        negative = text[pos] == u'-';
        ++pos;
    }
    if (pos == text.size())
        return std::nullopt;
    // Accumulated as a negative number, whose range is one larger, so that the lowest value reads too.
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    for (; pos < text.size(); ++pos) {
        const char16_t c = text[pos].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = int(c - u'0');
        // This rejects before overflow. For example, with value -922337203685477580, the digit 8
        // passes (the bound is -922337203685477580) and reaches the lowest value. The digit 9
        // fails, because the bound is -922337203685477579 when division truncates toward zero.
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // "9223372036854775808" accumulates to the lowest value, which has no positive counterpart, so
    // it is rejected.
    if (value == lowest)
        return std::nullopt;
    return -value;
}

bool isPasswordMaskText(QStringView mask) {
    // An empty mask means no record password and counts as valid.
    if (mask.isEmpty())
        return true;
    if (mask.size() != kMaskLength)
        return false;
    for (const QChar c : mask)
        if (!isBase64UrlChar(c.unicode()))
            return false;
    return true;
}

} // namespace mirrel
