// Blank and control-character trimming of stored and compared text.
#include "text/ControlTrim.h"

namespace mirrel {
namespace {

bool isBlankOrControl(QChar c) {
    return c.unicode() <= 32;
}

} // namespace

// For example, "\t ab \n" gives "ab". Text made only of such characters gives an empty string,
// because begin reaches end.
QString trimControl(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlankOrControl(text[begin]))
        ++begin;
    while (end > begin && isBlankOrControl(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin).toString();
}

// For example, "  ab\r\n" gives "  ab": leading blanks are kept.
QString trimTrailingControl(QStringView text) {
    qsizetype end = text.size();
    while (end > 0 && isBlankOrControl(text[end - 1]))
        --end;
    return text.first(end).toString();
}

} // namespace mirrel
