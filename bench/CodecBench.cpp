// Record content on a 1 MiB Markdown text: the export, both ways, beside the bare steps it is made of
// (Zstandard level 1, AES-256-CBC, base64url) on the same bytes.
#include "Base64Url.h"
#include "mrencrypt.h"

#include <benchmark/benchmark.h>
#include <mbedtls/aes.h>
#include <zstd.h>

#include <string>

namespace {

// Varied prose, so that compression and the cipher do real work (a repeated paragraph would compress to
// almost nothing).
std::string markdownMiB() {
    static const char* const words[] = {"note",  "link",    "record", "garden", "window", "river",  "plain",
                                        "cipher", "morning", "table",  "quiet",  "number", "signal", "paper",
                                        "orange", "bridge",  "cloud",  "stone",  "letter", "yellow"};
    uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed, so every run builds the same text; each
    // call answers bits 16 to 30 of the new state, a value from 0 to 32767.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    std::string text;
    // Sections are appended until the text reaches 1 MiB; the last section usually overshoots, and
    // the resize below cuts it back to exactly 1,048,576 bytes.
    for (int i = 0; text.size() < (1u << 20); ++i) {
        text.append("## ").append(words[next() % 20]).append(" ").append(std::to_string(next())).append("\n\n");
        for (int w = 0, n = 20 + int(next() % 60); w < n; ++w) {
            text += words[next() % 20];
            text += (next() % 9 == 0) ? ", " : " ";
            if (next() % 17 == 0)
                text.append("*").append(std::to_string(next())).append("* ");
        }
        text.append("[link](https://example.org/").append(std::to_string(next())).append(").\n\n- item ");
        text.append(std::to_string(next())).append("\n- item ").append(std::to_string(next()));
        text.append("\n\n> quoted ").append(std::to_string(next())).append("\n\n");
    }
    text.resize(1u << 20);
    return text;
}

const std::string& text() {
    // Built on the first call and shared by every benchmark, so generating the text is never
    // timed.
    static const std::string t = markdownMiB();
    return t;
}

const unsigned char kKey[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

std::string baselineEncode(const std::string& plain) {
    // The terminating NUL is compressed with the text (size + 1 bytes), so the decoded text also
    // ends in a NUL.
    std::string frame(ZSTD_compressBound(plain.size() + 1), '\0');
    frame.resize(ZSTD_compress(frame.data(), frame.size(), plain.c_str(), plain.size() + 1, 1));
    // Rounds the frame up to whole AES blocks: a 300,001-byte frame becomes 300,016 bytes. The
    // padding bytes are the zeros the string was made with.
    const size_t padded = (frame.size() + 15) / 16 * 16;
    // The block holds four more zero bytes after the padded frame. They are not encrypted, but
    // they go through base64url.
    std::string block(padded + 4, '\0');
    std::copy(frame.begin(), frame.end(), block.begin());
    unsigned char iv[16] = {};
    mbedtls_aes_context aes;
    mbedtls_aes_init(&aes);
    mbedtls_aes_setkey_enc(&aes, kKey, 256);
    // Encrypts in place. The library advances iv as it goes, so the decode side starts from its
    // own zeroed copy.
    mbedtls_aes_crypt_cbc(&aes, MBEDTLS_AES_ENCRYPT, padded, iv, reinterpret_cast<unsigned char*>(block.data()),
                          reinterpret_cast<unsigned char*>(block.data()));
    mbedtls_aes_free(&aes);
    return mrencrypt::Base64UrlEncode(block);
}

std::string baselineDecode(const std::string& encoded, size_t frameSize) {
    std::string block = mrencrypt::Base64UrlDecode(encoded.c_str());
    // Rounding down to whole blocks drops the four trailing bytes: padded + 4 gives padded.
    const size_t padded = block.size() / 16 * 16;
    unsigned char iv[16] = {};
    mbedtls_aes_context aes;
    mbedtls_aes_init(&aes);
    mbedtls_aes_setkey_dec(&aes, kKey, 256);
    mbedtls_aes_crypt_cbc(&aes, MBEDTLS_AES_DECRYPT, padded, iv, reinterpret_cast<unsigned char*>(block.data()),
                          reinterpret_cast<unsigned char*>(block.data()));
    mbedtls_aes_free(&aes);
    // The caller passes the frame size because the padding hides where the frame ends. The size
    // the frame declares includes the NUL.
    std::string plain(ZSTD_getFrameContentSize(block.data(), frameSize), '\0');
    ZSTD_decompress(plain.data(), plain.size(), block.data(), frameSize);
    return plain;
}

void BM_Content_Encode_Export(benchmark::State& state) {
    for (auto _ : state) {
        // The third argument is 1 here and 0 in the decode benchmark, where it turns encoded text
        // back.
        char* out = EncodeRecordContent(text().c_str(), "password", 1, 1);
        benchmark::DoNotOptimize(out);
        ReleaseStringBuffer(out);
    }
    // Both directions count the 1 MiB of plain text, so their throughputs compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text().size()));
}

void BM_Content_Encode_Baseline(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(baselineEncode(text()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text().size()));
}

void BM_Content_Decode_Export(benchmark::State& state) {
    // Encoded once outside the loop, so only decoding is timed.
    char* encoded = EncodeRecordContent(text().c_str(), "password", 1, 1);
    for (auto _ : state) {
        char* out = EncodeRecordContent(encoded, "password", 0, 1);
        benchmark::DoNotOptimize(out);
        ReleaseStringBuffer(out);
    }
    ReleaseStringBuffer(encoded);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text().size()));
}

void BM_Content_Decode_Baseline(benchmark::State& state) {
    std::string frame(ZSTD_compressBound(text().size() + 1), '\0');
    // Compressed again only to learn the frame size that baselineDecode needs. The input and level
    // match baselineEncode's, so the size matches too.
    const size_t frameSize = ZSTD_compress(frame.data(), frame.size(), text().c_str(), text().size() + 1, 1);
    const std::string encoded = baselineEncode(text());
    for (auto _ : state)
        benchmark::DoNotOptimize(baselineDecode(encoded, frameSize));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text().size()));
}

} // namespace

BENCHMARK(BM_Content_Encode_Export)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Content_Encode_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Content_Decode_Export)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Content_Decode_Baseline)->Unit(benchmark::kMillisecond);
