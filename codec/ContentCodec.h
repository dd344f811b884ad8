// Record content: text + NUL, optionally one Zstandard frame, record cipher (key type Content), base64url.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace mrencrypt {

// The largest total size that a frame header may announce; larger content decodes to the empty text.
inline constexpr uint64_t kMaxDecompressedSize = 256ull * 1024 * 1024;

// A NUL-terminated text in a malloc block, so that the export can hand a decoded megabyte over without
// copying it again. Null means the empty text.
struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};
using MallocText = std::unique_ptr<char, FreeDeleter>;

// A copy up to the first NUL; null for the empty text.
MallocText MallocCopy(std::string_view text);

MallocText ContentCodec(const char* data, const char* password, bool encrypted, bool compressed);
std::string CompressText(const void* bytes, int32_t n);
// The decompressed bytes followed by one NUL (not counted in `size`); null on any failure.
MallocText DecompressText(const void* bytes, int32_t n, size_t* size = nullptr);
MallocText EncryptToBase64Url(const void* bytes, int32_t n, const char* password);

// The start of what ContentCodec (stored, password, false, compressed) decodes to: the text's first bytes,
// decoded piece by piece (base64url, cipher blocks, the Zstandard stream) only as far as they are needed for
// `maxBytes` of text. `whole` tells whether that is all of the text, which is then exactly ContentCodec's.
// Empty when the start cannot be decoded. A content whose start decodes and whose later part is damaged gives
// its start here, and the empty text from ContentCodec.
std::string DecodeContentStart(std::string_view stored, const char* password, bool compressed, size_t maxBytes,
                               bool& whole);

} // namespace mrencrypt
