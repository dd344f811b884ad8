// UTF-16 to UTF-8 and back with stateless converters, so no conversion carries state into the next one.
#include "text/Utf8.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <cstdint>
#include <cstring>

namespace mirrel {

QByteArray toUtf8(QStringView text) {
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    return encoder.encode(text);
}

QString fromUtf8(const char* bytes, qsizetype size) {
    if (bytes == nullptr || size <= 0)
        return QString();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    return decoder.decode(QByteArrayView(bytes, size));
}

bool isPlainUtf8(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    if (n >= 3 && p[0] == 0xef && p[1] == 0xbb && p[2] == 0xbf)
        return false;
    const auto continuation = [&](qsizetype at) { return at < n && (p[at] & 0xc0) == 0x80; };
    qsizetype i = 0;
    while (i < n) {
        // Text is mostly ASCII: eight bytes at a time while no byte has its high bit set.
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            if (word & 0x8080808080808080u)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
        } else if (c >= 0xc2 && c <= 0xdf) {
            if (!continuation(i + 1))
                return false;
            i += 2;
        } else if (c >= 0xe0 && c <= 0xef) {
            if (!continuation(i + 1) || !continuation(i + 2))
                return false;
            if ((c == 0xe0 && p[i + 1] < 0xa0) || (c == 0xed && p[i + 1] > 0x9f))
                return false; // overlong, or a surrogate
            i += 3;
        } else if (c >= 0xf0 && c <= 0xf4) {
            if (!continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3))
                return false;
            if ((c == 0xf0 && p[i + 1] < 0x90) || (c == 0xf4 && p[i + 1] > 0x8f))
                return false; // overlong, or above U+10FFFF
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace mirrel
