// The content codec. Layers from the outside in: base64url text, record-cipher block (key type Content),
// payload (one Zstandard frame when compressed, else the plain bytes), plain bytes (the UTF-8 text and its
// NUL). Whether the payload is compressed is not recorded: the decoder is told.
#include "ContentCodec.h"

#include "Base64Url.h"
#include "RecordCipher.h"

#include <zstd.h>

#include <cstring>
#include <new>

namespace mrencrypt {
namespace {

bool isSkippableFrame(const uint8_t* p) {
    const uint32_t magic = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return (magic & 0xFFFFFFF0u) == 0x184D2A50u;
}

// Total size announced by the frames, or false when a frame cannot be measured or announces no size.
bool announcedSize(const uint8_t* p, size_t remaining, uint64_t& total) {
    total = 0;
    while (remaining >= 5) {
        if (isSkippableFrame(p)) {
            if (remaining < 8)
                return false;
        } else {
            const unsigned long long size = ZSTD_getFrameContentSize(p, remaining);
            if (size == ZSTD_CONTENTSIZE_UNKNOWN || size == ZSTD_CONTENTSIZE_ERROR)
                return false;
            if (total + size < total)
                return false;
            total += size;
        }
        const size_t frame = ZSTD_findFrameCompressedSize(p, remaining);
        if (ZSTD_isError(frame) || frame > remaining)
            return false;
        p += frame;
        remaining -= frame;
    }
    return remaining == 0;
}

} // namespace

std::string CompressText(const void* bytes, int32_t n) {
    if (n <= 0)
        return {};
    const size_t un = size_t(n);
    const size_t capacity = un + un / 256 + (un < 262144 ? (262144 - un) / 4096 : 0);
    const std::unique_ptr<char[]> frame(new char[capacity]);
    const size_t written = ZSTD_compress(frame.get(), capacity, bytes, un, 1);
    if (ZSTD_isError(written))
        return {};
    return std::string(frame.get(), written);
}

MallocText DecompressText(const void* bytes, int32_t n, size_t* size) {
    if (n <= 0)
        return {};
    uint64_t total = 0;
    if (!announcedSize(static_cast<const uint8_t*>(bytes), size_t(n), total))
        return {};
    // The size comes from data received over sync: never trust it with an allocation of any size.
    if (total == 0 || total > kMaxDecompressedSize)
        return {};
    MallocText out(static_cast<char*>(std::malloc(size_t(total) + 1)));
    if (!out)
        return {};
    ZSTD_DCtx* dctx = ZSTD_createDCtx();
    if (!dctx)
        return {};
    const size_t got = ZSTD_decompressDCtx(dctx, out.get(), size_t(total), bytes, size_t(n));
    ZSTD_freeDCtx(dctx);
    if (ZSTD_isError(got) || got != total)
        return {};
    out.get()[total] = 0;
    if (size)
        *size = size_t(total);
    return out;
}

MallocText EncryptToBase64Url(const void* bytes, int32_t n, const char* password) {
    // Only the padding past the input has to be zero; the cipher copies the input in itself.
    const std::unique_ptr<char[]> buffer(new char[size_t(n) + 20]);
    std::memset(buffer.get() + n, 0, 20);
    int32_t m = 0;
    if (!RecordCipher(bytes, n, buffer.get(), &m, password, true, KeyType::Content) || m <= 0)
        return {};
    const size_t length = Base64UrlLength(m);
    MallocText text(static_cast<char*>(std::malloc(length + 1)));
    if (!text)
        throw std::bad_alloc();
    Base64UrlEncodeTo(buffer.get(), m, text.get());
    text.get()[length] = 0;
    return text;
}

MallocText MallocCopy(std::string_view text) {
    const size_t n = strnlen(text.data(), text.size());
    if (n == 0)
        return {};
    MallocText out(static_cast<char*>(std::malloc(n + 1)));
    if (!out)
        throw std::bad_alloc();
    std::memcpy(out.get(), text.data(), n);
    out.get()[n] = 0;
    return out;
}

MallocText ContentCodec(const char* data, const char* password, bool encrypted, bool compressed) {
    if (!password || !*password)
        return data ? MallocCopy(data) : MallocText();
    if (!data || !*data)
        return {};

    if (encrypted) {
        const size_t length = std::strlen(data);
        if (length >= size_t(INT32_MAX) - 64)
            return {};
        const auto n = int32_t(length + 1);
        if (compressed) {
            const std::string frame = CompressText(data, n);
            if (frame.empty())
                return {};
            return EncryptToBase64Url(frame.data(), int32_t(frame.size()), password);
        }
        return EncryptToBase64Url(data, n, password);
    }

    // Decrypted in place: the decoded block gets room for the plain bytes and a NUL past them.
    Bytes block = Base64UrlDecode(data);
    const auto c = int32_t(block.size());
    if (c == 0)
        return {};
    block.resize(size_t(c) + 20, '\0');
    int32_t m = 0;
    if (!RecordCipher(block.data(), c, block.data(), &m, password, false, KeyType::Content))
        return {};
    if (compressed)
        return DecompressText(block.data(), m);
    // Without compression the plain length is not used: the text ends at its NUL, and the zero bytes past
    // the decrypted ones end it at the latest.
    return MallocCopy(block.c_str());
}

} // namespace mrencrypt
