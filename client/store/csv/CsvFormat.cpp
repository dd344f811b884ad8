// The header lines and the plain-field cut of the CSV format.
#include "csv/CsvFormat.h"

#include <algorithm>
#include <limits>

namespace mirrel {
namespace {

// The end of the line that starts at pos, and where the next one starts.
qsizetype lineEnd(QByteArrayView text, qsizetype pos, qsizetype& next) {
    qsizetype end = pos;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n')
        ++end;
    next = end;
    if (next < text.size())
        next += text.sliced(next).startsWith("\r\n") ? 2 : 1;
    return end;
}

qsizetype commas(QByteArrayView line) {
    return line.count(',');
}

} // namespace

int ReadCsvHeader(QByteArrayView text, qsizetype& rest) {
    qsizetype second = 0;
    const qsizetype firstEnd = lineEnd(text, 0, second);
    const qsizetype firstCommas = commas(text.first(firstEnd));
    if (firstCommas == 10) {
        rest = second;
        return 11;
    }
    if (firstCommas != 2) {
        rest = text.size();
        return 0;
    }
    const qsizetype secondEnd = lineEnd(text, second, rest);
    return int(
        std::min<qsizetype>(commas(text.sliced(second, secondEnd - second)) + 1, std::numeric_limits<int>::max()));
}

QString TruncateText(const QString& text, qsizetype count) {
    if (text.size() <= count)
        return text;
    if (count > 0 && text[count - 1].isHighSurrogate())
        --count;
    return text.first(count);
}

} // namespace mirrel
