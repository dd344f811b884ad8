// Reading and writing comma text.
#include "text/CommaText.h"

namespace mirrel {
namespace {

constexpr QChar kQuote = u'"';
constexpr QChar kComma = u',';

bool isBlankOrControl(QChar c) {
    return c.unicode() <= 32;
}

bool needsQuotes(QStringView item) {
    for (const QChar c : item)
        if (isBlankOrControl(c) || c == kQuote || c == kComma)
            return true;
    return false;
}

// Reads a quoted item starting at the quote at pos; pos ends after the closing quote.
QString readQuoted(QStringView text, qsizetype& pos) {
    QString item;
    ++pos;
    while (pos < text.size()) {
        const QChar c = text[pos++];
        if (c != kQuote) {
            item.append(c);
            continue;
        }
        if (pos < text.size() && text[pos] == kQuote) {
            item.append(kQuote);
            ++pos;
            continue;
        }
        return item;
    }
    return item;
}

} // namespace

QStringList splitCommaText(QStringView text) {
    QStringList items;
    qsizetype pos = 0;
    const qsizetype end = text.size();
    const auto skipBlanks = [&] {
        while (pos < end && isBlankOrControl(text[pos]))
            ++pos;
    };
    skipBlanks();
    while (pos < end) {
        if (text[pos] == kQuote) {
            items.append(readQuoted(text, pos));
        } else {
            const qsizetype start = pos;
            while (pos < end && !isBlankOrControl(text[pos]) && text[pos] != kComma)
                ++pos;
            items.append(text.sliced(start, pos - start).toString());
        }
        skipBlanks();
        if (pos < end && text[pos] == kComma) {
            ++pos;
            // A comma at the very end closes an empty last item.
            if (pos == end)
                items.append(QString());
            skipBlanks();
        }
    }
    return items;
}

QString joinCommaText(const QStringList& items) {
    // One empty item must be quoted, or it would read back as no item at all.
    if (items.size() == 1 && items.front().isEmpty())
        return QStringLiteral("\"\"");
    QString text;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            text.append(kComma);
        const QString& item = items[i];
        if (!needsQuotes(item)) {
            text.append(item);
            continue;
        }
        text.append(kQuote);
        for (const QChar c : item) {
            if (c == kQuote)
                text.append(kQuote);
            text.append(c);
        }
        text.append(kQuote);
    }
    return text;
}

} // namespace mirrel
