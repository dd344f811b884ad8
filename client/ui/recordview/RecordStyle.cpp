// The allow-list of a record's style attributes and the clamps of its legacy size attributes.
#include "recordview/RecordStyle.h"

#include <QStringList>

#include <algorithm>
#include <initializer_list>
#include <optional>

namespace {

// Exact, case-sensitive match against each word; allowedDeclarations lowercases property and value
// first, so "Bold" matches only after that.
bool oneOf(QStringView value, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (value == QLatin1String(w))
            return true;
    return false;
}

// The range a length may take in one unit.
struct Range {
    // The unit as it follows the number, such as "px" or "%", compared exactly with the unit
    // readLength found.
    const char* unit;
    // Bounds handed to std::clamp, so min must never exceed max.
    double min;
    double max;
};

// The unit is empty for a bare number; otherwise it holds only lowercase letters and '%'.
struct Length {
    double number = 0;
    QString unit;
};

// A number and its unit ("12px", "-0.5em", "150%", "0"); none for anything else.
std::optional<Length> readLength(QStringView text) {
    qsizetype i = 0;
    // One leading sign at most; a second sign leaves the digit run empty and the text is refused.
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    const qsizetype digits = i;
    while (i < text.size() && (text[i].isDigit() || text[i] == u'.'))
        ++i;
    // No digits at all, or more than 12 characters of them, is no length: "px" and
    // "1234567890123px" both give none.
    if (i == digits || i - digits > 12)
        return std::nullopt;
    bool ok = false;
    const double number = text.left(i).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    // Whatever follows the number is the unit; a space, capital letter or digit in it refuses the
    // whole text, so "12 px" and "12PX" give none.
    const QStringView unit = text.mid(i);
    for (QChar c : unit)
        if (!(c >= u'a' && c <= u'z') && c != u'%')
            return std::nullopt;
    return Length{number, unit.toString()};
}

// Six significant digits: 12.3456789 becomes "12.3457".
QString number(double value) {
    return QString::number(value, 'g', 6);
}

// A length within the range of its unit, written anew; a bare 0 stays 0. Empty for a unit without a range.
QString clampedLength(QStringView text, std::initializer_list<Range> ranges) {
    const std::optional<Length> length = readLength(text);
    if (!length)
        return QString();
    // A unitless number passes only as zero: "0" or "-0" becomes "0", while "12" is dropped.
    if (length->unit.isEmpty())
        return length->number == 0 ? QStringLiteral("0") : QString();
    // The first range with the same unit wins: "500px" against kSpacingRanges clamps to 200 and
    // comes back as "200px", and "0.1em" against kFontSizeRanges becomes "0.5em".
    for (const Range& r : ranges)
        if (length->unit == QLatin1String(r.unit))
            return number(std::clamp(length->number, r.min, r.max)) + length->unit;
    // A unit the list does not name, such as "vh" or "cm", drops the value.
    return QString();
}

// Lowercase hex only, matching the lowercased values the checks receive.
bool isHexDigit(QChar c) {
    return c.isDigit() || (c >= u'a' && c <= u'f');
}

// A colour: #rgb, #rrggbb (with alpha too), a name, or rgb(), rgba(), hsl(), hsla() of numbers.
bool isColour(QStringView value) {
    // Hex form: 3, 4, 6 or 8 hex digits after '#', so "#fff" and "#ff000080" pass and "#12345"
    // does not.
    if (value.startsWith(u'#')) {
        const QStringView digits = value.mid(1);
        return (digits.size() == 3 || digits.size() == 4 || digits.size() == 6 || digits.size() == 8) &&
               std::all_of(digits.begin(), digits.end(), isHexDigit);
    }
    const qsizetype open = value.indexOf(u'(');
    // Without a parenthesis, a value is a bare word of up to 24 lowercase letters; the word is not
    // looked up, so any such word passes.
    if (open < 0)
        return !value.isEmpty() && value.size() <= 24 &&
               std::all_of(value.begin(), value.end(), [](QChar c) { return c >= u'a' && c <= u'z'; });
    // Function form: the name before '(' must be one of the four, and the value must close with
    // ')' within 48 characters.
    if (!oneOf(value.left(open), {"rgb", "rgba", "hsl", "hsla"}) || !value.endsWith(u')') || value.size() > 48)
        return false;
    // This is the text between the parentheses: for "rgb(1,2,3)", open is 3, and this takes the
    // five characters "1,2,3".
    const QStringView inside = value.mid(open + 1, value.size() - open - 2);
    // Only numbers and their separators may stand inside, so no nested function, url or quote
    // passes.
    return std::all_of(inside.begin(), inside.end(), [](QChar c) {
        return c.isDigit() || c == u'.' || c == u',' || c == u'%' || c == u' ' || c == u'-';
    });
}

// clang-format off
const std::initializer_list<Range> kSpacingRanges{{"px", 0, 200}, {"pt", 0, 150}, {"em", 0, 10}, {"ex", 0, 20}};
// Font sizes have a lower bound above zero, unlike spacings.
const std::initializer_list<Range> kFontSizeRanges{{"px", 1, 144}, {"pt", 1, 108}, {"em", 0.5, 4}, {"ex", 1, 8},
                                                   {"%", 50, 400}};
// Letter and word spacing may be slightly negative, and they take no percentage, so "10%" is
// dropped.
const std::initializer_list<Range> kLetterSpacingRanges{{"px", -4, 40}, {"pt", -3, 30}, {"em", -0.25, 2}};
const std::initializer_list<Range> kWordSpacingRanges{{"px", -4, 80}, {"pt", -3, 60}, {"em", -0.25, 4}};
// Line height takes no em or ex, so "1.5em" is dropped; a bare "1.5" is dropped too, because
// clampedLength admits only a bare 0.
const std::initializer_list<Range> kLineHeightRanges{{"px", 1, 200}, {"pt", 1, 150}, {"%", 50, 400}};
// clang-format on

// The margins or paddings of a shorthand: one to four lengths.
QString clampedSpacings(QStringView value, bool margin) {
    // Parts are split on spaces only; a tab stays inside a part and makes that part fail.
    const QStringList parts = value.toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // None, or more than four parts, drops the declaration.
    if (parts.isEmpty() || parts.size() > 4)
        return QString();
    QStringList out;
    for (const QString& part : parts) {
        // "auto" is kept for margins only; for paddings it fails like any other word.
        const QString one = margin && part == QLatin1String("auto") ? part : clampedLength(part, kSpacingRanges);
        // One bad part drops the whole shorthand instead of keeping the rest, so "10px foo" yields
        // empty.
        if (one.isEmpty())
            return QString();
        out += one;
    }
    return out.join(QLatin1Char(' '));
}

// The value the view keeps of one declaration, written anew; empty when the declaration is dropped.
QString allowedValue(QStringView property, QStringView value) {
    // A colour value is kept unchanged when it passes isColour; "background" is thus limited to a
    // colour, and an image or url value is dropped.
    if (oneOf(property, {"color", "background-color", "background"}))
        return isColour(value) ? value.toString() : QString();
    if (property == QLatin1String("font-weight"))
        return oneOf(value, {"normal", "bold", "bolder", "lighter", "100", "200", "300", "400", "500", "600", "700",
                             "800", "900"})
                   ? value.toString()
                   : QString();
    if (property == QLatin1String("font-style"))
        return oneOf(value, {"normal", "italic", "oblique"}) ? value.toString() : QString();
    // Up to three decoration keywords, rejoined with single spaces: "underline  overline" becomes
    // "underline overline".
    if (property == QLatin1String("text-decoration")) {
        const QStringList words = value.toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty() || words.size() > 3)
            return QString();
        for (const QString& w : words)
            if (!oneOf(w, {"none", "underline", "overline", "line-through"}))
                return QString();
        return words.join(QLatin1Char(' '));
    }
    if (property == QLatin1String("text-align"))
        return oneOf(value, {"left", "right", "center", "justify"}) ? value.toString() : QString();
    if (property == QLatin1String("vertical-align"))
        return oneOf(value, {"baseline", "sub", "super", "middle", "top", "bottom"}) ? value.toString() : QString();
    if (property == QLatin1String("list-style-type"))
        return oneOf(value, {"none", "disc", "circle", "square", "decimal", "lower-alpha", "upper-alpha", "lower-roman",
                             "upper-roman"})
                   ? value.toString()
                   : QString();
    // The empty side checks the shorthand first, then each of the four sides; a single side takes
    // one length or, for margins, "auto".
    for (const char* side : {"", "-top", "-right", "-bottom", "-left"}) {
        const bool shorthand = *side == '\0';
        if (property == QLatin1String("margin") + QLatin1String(side))
            return shorthand
                       ? clampedSpacings(value, true)
                       : (value == QLatin1String("auto") ? value.toString() : clampedLength(value, kSpacingRanges));
        if (property == QLatin1String("padding") + QLatin1String(side))
            return shorthand ? clampedSpacings(value, false) : clampedLength(value, kSpacingRanges);
    }
    // Keywords pass as they are; anything else must be a length within kFontSizeRanges.
    if (property == QLatin1String("font-size"))
        return oneOf(value,
                     {"xx-small", "x-small", "small", "medium", "large", "x-large", "xx-large", "smaller", "larger"})
                   ? value.toString()
                   : clampedLength(value, kFontSizeRanges);
    if (property == QLatin1String("letter-spacing"))
        return value == QLatin1String("normal") ? value.toString() : clampedLength(value, kLetterSpacingRanges);
    if (property == QLatin1String("word-spacing"))
        return value == QLatin1String("normal") ? value.toString() : clampedLength(value, kWordSpacingRanges);
    if (property == QLatin1String("line-height"))
        return value == QLatin1String("normal") ? value.toString() : clampedLength(value, kLineHeightRanges);
    // Any property not named above is dropped.
    return QString();
}

// For the legacy attributes, the trimmed value must be a bare number or pixels: "12" and "12px"
// give 12, and "12em" gives none.
std::optional<double> readNumber(QStringView value) {
    const std::optional<Length> length = readLength(value.trimmed());
    if (!length || !(length->unit.isEmpty() || length->unit == QLatin1String("px")))
        return std::nullopt;
    return length->number;
}

} // namespace

namespace RecordStyle {

QString allowedDeclarations(QStringView style) {
    QStringList kept;
    // Each piece between semicolons is one declaration; an empty style or a trailing ';' gives
    // pieces without a colon, which are skipped.
    for (QStringView declaration : style.split(u';')) {
        const qsizetype colon = declaration.indexOf(u':');
        if (colon < 0)
            continue;
        // Both sides are lowercased before checking, so keywords and units match in any case, and
        // what is written back is lowercase.
        const QString property = declaration.left(colon).trimmed().toString().toLower();
        // The value is everything after the first colon, so further colons stay inside it.
        QString value = declaration.mid(colon + 1).trimmed().toString().toLower();
        // chopped(10) removes exactly the ten characters of "!important"; the flag is never
        // written back.
        if (value.endsWith(QLatin1String("!important")))
            value = value.chopped(10).trimmed();
        const QString allowed = allowedValue(property, value);
        // Kept declarations stay in their order, duplicates included, written as property:value
        // without spaces and joined by ';'.
        if (!allowed.isEmpty())
            kept += property + QLatin1Char(':') + allowed;
    }
    return kept.join(QLatin1Char(';'));
}

// A trailing '%' makes a percentage clamped to 0..100, so "150%" gives "100%"; anything else is
// pixels clamped to 0..kMaxExtent, so "5000" gives "4096" and "-3" gives "0".
QString clampedExtent(QStringView value) {
    const QStringView v = value.trimmed();
    if (v.endsWith(u'%')) {
        const std::optional<double> percent = readNumber(v.chopped(1));
        return percent ? number(std::clamp(*percent, 0.0, 100.0)) + QLatin1Char('%') : QString();
    }
    const std::optional<double> pixels = readNumber(v);
    return pixels ? number(std::clamp(*pixels, 0.0, double(kMaxExtent))) : QString();
}

// After clamping, the value is cut toward zero to a whole number: "3.9" gives "3", and negative
// values give "0".
QString clampedPixels(QStringView value, int max) {
    const std::optional<double> pixels = readNumber(value);
    return pixels ? QString::number(int(std::clamp(*pixels, 0.0, double(max)))) : QString();
}

QString clampedFontSize(QStringView value) {
    const QStringView v = value.trimmed();
    bool ok = false;
    // Only whole numbers pass; "3.5", or a number beyond the range of int, yields empty.
    const int n = v.toInt(&ok);
    if (!ok)
        return QString();
    // A leading sign makes the size relative: "+9" gives "+4", "-7" gives "-4", and "-0" comes
    // back as "+0".
    if (v.startsWith(u'+') || v.startsWith(u'-')) {
        const int change = std::clamp(n, -4, 4);
        return (change >= 0 ? QStringLiteral("+") : QString()) + QString::number(change);
    }
    // An absolute size is kept within 1..7: "0" gives "1", and "9" gives "7".
    return QString::number(std::clamp(n, 1, 7));
}

} // namespace RecordStyle
