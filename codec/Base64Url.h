// The text forms of the library's byte results: unpadded base64url for masks, keys, identifiers and
// encoded content, uppercase hexadecimal for encoded titles.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mrencrypt {

using Bytes = std::string;

std::string Base64UrlEncode(const void* bytes, int32_t n);
// Characters that n bytes encode to.
inline size_t Base64UrlLength(int32_t n) {
    return n <= 0 ? 0 : size_t(n) / 3 * 4 + (n % 3 == 0 ? 0 : n % 3 + 1);
}
// Writes the Base64UrlLength(n) characters to `out`, without a NUL.
void Base64UrlEncodeTo(const void* bytes, int32_t n, char* out);
inline std::string Base64UrlEncode(std::string_view bytes) {
    return Base64UrlEncode(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// Decodes up to the first character outside the base64url alphabet; never fails.
Bytes Base64UrlDecode(const char* text);

// Appends the bytes of an uppercase hexadecimal text to `output`; false on a missing text, an odd length or
// any other digit (lowercase letters included). Pairs before a bad one stay appended.
bool HexDecode(const char* text, Bytes& output);

void AppendHexUpper(std::string& out, uint8_t byte);

} // namespace mrencrypt
