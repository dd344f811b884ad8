// Chunked UTF-8 output of CSV fields.
#include "csv/CsvWriter.h"

#include "text/Utf8.h"

#include <cstdio>
#include <cstring>

namespace mirrel {
namespace {

// Once the buffer reaches this size it goes to the sink, so a chunk can run past it by the bytes
// of the last field written.
constexpr qsizetype kChunk = 1 << 20;

} // namespace

CsvWriter::CsvWriter(Sink sink)
    : sink_(std::move(sink)), encoder_(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless) {
    // Room for a buffer just under a chunk plus one more chunk's worth of field, so the common
    // case never reallocates.
    buffer_.reserve(2 * kChunk);
}

void CsvWriter::flushIfFull() {
    if (buffer_.size() >= kChunk)
        flush();
}

void CsvWriter::flush() {
    if (buffer_.isEmpty())
        return;
    sink_(buffer_);
    // Keeps the allocation for the next chunk.
    buffer_.resize(0);
}

void CsvWriter::raw(QByteArrayView bytes) {
    buffer_.append(bytes);
    flushIfFull();
}

void CsvWriter::number(qint64 value) {
    char digits[24];
    // 24 bytes hold the longest 64-bit value, "-9223372036854775808" (20 characters), and its
    // terminator; n counts the characters without it.
    const int n = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
    raw(QByteArrayView(digits, n));
}

void CsvWriter::utf8(QStringView text) {
    const qsizetype size = buffer_.size();
    // requiredSpace is an upper bound, so the buffer is grown first and cut back to the encoder's
    // real end on the next lines.
    buffer_.resize(size + encoder_.requiredSpace(text.size()));
    const char* end = encoder_.appendToBuffer(buffer_.data() + size, text);
    buffer_.resize(end - buffer_.constData());
}

void CsvWriter::quoted(QStringView value) {
    qsizetype from = 0;
    // Each slice runs up to and including a quote, then one more quote is added: a"b becomes a""b.
    // No surrounding quotes are written here.
    for (qsizetype quote = value.indexOf(u'"'); quote >= 0; quote = value.indexOf(u'"', from)) {
        utf8(value.sliced(from, quote + 1 - from));
        buffer_.append('"');
        from = quote + 1;
    }
    utf8(value.sliced(from));
    flushIfFull();
}

void CsvWriter::CsvEscape(QStringView value) {
    quoted(value);
    if (!value.isEmpty() && value.back() == u'\\')
        raw(" ");
}

void CsvWriter::quoted(QByteArrayView utf8) {
    if (isPlainUtf8(utf8))
        quotedPlain(utf8);
    else
        quoted(fromUtf8(utf8.data(), utf8.size()));
}

void CsvWriter::quotedPlain(QByteArrayView utf8) {
    const char* from = utf8.data();
    const char* const end = from + utf8.size();
    while (from != end) {
        // Same doubling as the string version, done on the bytes with no decoding.
        const auto* quote = static_cast<const char*>(std::memchr(from, '"', std::size_t(end - from)));
        const char* upTo = quote ? quote + 1 : end;
        buffer_.append(from, upTo - from);
        if (quote)
            buffer_.append('"');
        from = upTo;
    }
    flushIfFull();
}

void CsvWriter::CsvEscape(QByteArrayView utf8) {
    if (!isPlainUtf8(utf8)) {
        // The string overload adds the trailing blank itself, so this returns before a second one
        // is added.
        CsvEscape(fromUtf8(utf8.data(), utf8.size()));
        return;
    }
    quotedPlain(utf8);
    if (!utf8.isEmpty() && utf8.back() == '\\')
        raw(" ");
}

} // namespace mirrel
