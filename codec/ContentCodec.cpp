// The content codec. Layers from the outside in: base64url text, record-cipher block (key type Content),
// payload (one Zstandard frame when compressed, else the plain bytes), plain bytes (the UTF-8 text and its
// NUL). Whether the payload is compressed is not recorded: the decoder is told.
#include "ContentCodec.h"

#include "Base64Url.h"
#include "RecordCipher.h"

#include <mbedtls/aes.h>
#include <mbedtls/platform_util.h>
#include <zstd.h>

#include <algorithm>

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

// The base64url text's decoded bytes [from, to), without decoding the text before them. `length` is the
// number of characters of the alphabet the text starts with, all of which Base64UrlDecode decodes.
Bytes decodedRange(std::string_view text, size_t length, size_t from, size_t to) {
    const size_t firstChar = from / 3 * 4;
    const size_t lastChar = std::min(length, (to + 2) / 3 * 4);
    if (firstChar >= lastChar)
        return {};
    const Bytes bytes = Base64UrlDecode(std::string(text.substr(firstChar, lastChar - firstChar)).c_str());
    const size_t skip = from - firstChar / 4 * 3;
    if (skip >= bytes.size())
        return {};
    return bytes.substr(skip, to - from);
}

size_t alphabetLength(std::string_view text) {
    static const std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    bool inAlphabet[256] = {};
    for (const char c : kAlphabet)
        inAlphabet[static_cast<unsigned char>(c)] = true;
    size_t n = 0;
    while (n < text.size() && inAlphabet[static_cast<unsigned char>(text[n])])
        ++n;
    return n;
}

// The record cipher's decryption (RecordCipher), block by block as the text is read.
class BlockDecrypter {
  public:
    explicit BlockDecrypter(const char* password) {
        uint8_t key[32];
        DeriveKeyAndIv(password, KeyType::Content, key, iv_);
        mbedtls_aes_init(&aes_);
        ready_ = mbedtls_aes_setkey_dec(&aes_, key, 256) == 0;
        mbedtls_platform_zeroize(key, sizeof key);
    }
    ~BlockDecrypter() {
        mbedtls_aes_free(&aes_);
        mbedtls_platform_zeroize(iv_, sizeof iv_);
    }
    BlockDecrypter(const BlockDecrypter&) = delete;
    BlockDecrypter& operator=(const BlockDecrypter&) = delete;

    // Decrypts whole blocks in place.
    bool decrypt(uint8_t* bytes, size_t n) {
        return ready_ && mbedtls_aes_crypt_cbc(&aes_, MBEDTLS_AES_DECRYPT, n, iv_, bytes, bytes) == 0;
    }

  private:
    mbedtls_aes_context aes_;
    uint8_t iv_[16];
    bool ready_ = false;
};

} // namespace

std::string DecodeContentStart(std::string_view stored, const char* password, bool compressed, size_t maxBytes,
                               bool& whole) {
    whole = true;
    const auto complete = [&]() -> std::string {
        whole = true;
        const std::string text(stored);
        const MallocText plain = ContentCodec(text.c_str(), password, false, compressed);
        std::string start = plain ? std::string(plain.get()) : std::string();
        if (start.size() > maxBytes) {
            start.resize(maxBytes);
            whole = false;
        }
        return start;
    };
    // The stored form as Base64UrlDecode reads it, and the cipher's block rules on its decoded length.
    const size_t length = alphabetLength(stored);
    const size_t n = length / 4 * 3 + (length % 4 >= 2 ? length % 4 - 1 : 0);
    // Without compression the text is at most its stored bytes.
    if (!password || !*password || (!compressed && n <= maxBytes + 64) || n >= size_t(INT32_MAX) - 64)
        return complete();
    const bool trailer = n % 16 != 0;
    const size_t c = trailer ? n - 4 : n;
    if (c == 0 || c % 16 != 0)
        return {};
    size_t plain = c;
    if (trailer) {
        const Bytes t = decodedRange(stored, length, n - 4, n);
        if (t.size() != 4)
            return {};
        const auto* p = reinterpret_cast<const uint8_t*>(t.data());
        const auto told = static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                               uint32_t(p[3]) << 24);
        if (told <= 0)
            return {};
        plain = std::min(plain, size_t(told));
    }

    BlockDecrypter cipher(password);
    ZSTD_DCtx* dctx = compressed ? ZSTD_createDCtx() : nullptr;
    if (compressed && !dctx)
        return {};
    const std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> dctxOwner(dctx, ZSTD_freeDCtx);
    std::string text;
    std::string out(ZSTD_DStreamOutSize(), '\0');
    constexpr size_t kPiece = 48 * 1024; // bytes, a multiple of 3 and of 16
    bool headerChecked = false;
    for (size_t at = 0; at < c; at += kPiece) {
        const size_t end = std::min(c, at + kPiece);
        Bytes piece = decodedRange(stored, length, at, end);
        if (piece.size() != end - at || !cipher.decrypt(reinterpret_cast<uint8_t*>(piece.data()), piece.size()))
            return {};
        if (!compressed) {
            // The text ends at its NUL; the plain length is not used, as in ContentCodec.
            const size_t nul = piece.find('\0');
            text.append(piece, 0, nul);
            if (nul != std::string::npos || text.size() > maxBytes)
                break;
            continue;
        }
        if (at >= plain)
            break;
        piece.resize(std::min(piece.size(), plain - at));
        if (!headerChecked) {
            // As the whole decode does, a frame must announce its size, and within the bound.
            const unsigned long long size = ZSTD_getFrameContentSize(piece.data(), piece.size());
            if (size == ZSTD_CONTENTSIZE_UNKNOWN || size == ZSTD_CONTENTSIZE_ERROR || size == 0 ||
                size > kMaxDecompressedSize)
                return {};
            headerChecked = true;
        }
        ZSTD_inBuffer in{piece.data(), piece.size(), 0};
        while (in.pos < in.size && text.size() <= maxBytes) {
            // No more out than the text still needs: the frame's later blocks are not decoded.
            ZSTD_outBuffer o{out.data(), std::min(out.size(), maxBytes + 1 - text.size()), 0};
            if (ZSTD_isError(ZSTD_decompressStream(dctx, &o, &in)))
                return {};
            const size_t nul = std::string_view(out.data(), o.pos).find('\0');
            text.append(out, 0, std::min(nul, o.pos));
            if (nul != std::string_view::npos) {
                // The text ends inside the stream: what follows decides whether the whole decodes, so it is decoded.
                return complete();
            }
        }
        if (text.size() > maxBytes)
            break;
    }
    if (text.size() <= maxBytes)
        return complete();
    whole = false;
    text.resize(maxBytes);
    return text;
}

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
