// Base64url (RFC 4648 section 5, never padded) and uppercase hexadecimal.
//
// The alphabet is built when the library is loaded and released when it is unloaded; between the two it is
// only read, so every operation here may run on many threads at once.
#include "Base64Url.h"

#include <cstring>

namespace mrencrypt {
namespace {

// Index order gives each character its 6-bit value. sizeof counts the NUL, so the copy made at
// load is a 65-byte C string.
constexpr char kAlphabetLiteral[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
char* g_alphabet = nullptr;
// Position of each byte's first occurrence in the alphabet, -1 for the rest: the decoder's lookup.
int8_t g_values[256];

__attribute__((constructor)) void buildAlphabet() {
    g_alphabet = new char[sizeof kAlphabetLiteral];
    std::memcpy(g_alphabet, kAlphabetLiteral, sizeof kAlphabetLiteral);
    std::memset(g_values, -1, sizeof g_values);
    // Counting down lets a lower index overwrite a higher one, so a repeated character keeps its
    // first position. NUL is not in the alphabet and keeps -1, which is what stops the decoder at
    // the end of a text.
    for (int i = 63; i >= 0; --i)
        g_values[static_cast<unsigned char>(g_alphabet[i])] = int8_t(i);
}

__attribute__((destructor)) void releaseAlphabet() {
    delete[] g_alphabet;
    g_alphabet = nullptr;
}

int valueOf(unsigned char c) {
    return g_values[c];
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

void Base64UrlEncodeTo(const void* data, int32_t n, char* out) {
    if (n <= 0)
        return;
    const auto* b = static_cast<const unsigned char*>(data);
    int32_t i = 0;
    // Each full group of 3 bytes gives 4 characters. The loop stops with 0, 1 or 2 bytes left.
    for (; i + 3 <= n; i += 3) {
        *out++ = g_alphabet[b[i] >> 2];
        *out++ = g_alphabet[((b[i] & 3) << 4) | (b[i + 1] >> 4)];
        *out++ = g_alphabet[((b[i + 1] & 15) << 2) | (b[i + 2] >> 6)];
        *out++ = g_alphabet[b[i + 2] & 63];
    }
    // One leftover byte gives 2 characters and two give 3, with no padding. For n = 4 that is 4 +
    // 2 = 6, matching Base64UrlLength(4).
    const int32_t left = n - i;
    if (left > 0) {
        const unsigned b0 = b[i];
        const unsigned b1 = left == 2 ? b[i + 1] : 0;
        *out++ = g_alphabet[b0 >> 2];
        *out++ = g_alphabet[((b0 & 3) << 4) | (b1 >> 4)];
        if (left == 2)
            *out++ = g_alphabet[(b1 & 15) << 2];
    }
}

std::string Base64UrlEncode(const void* data, int32_t n) {
    std::string out(Base64UrlLength(n), '\0');
    Base64UrlEncodeTo(data, n, out.data());
    return out;
}

Bytes Base64UrlDecode(const char* text) {
    Bytes out;
    if (!text)
        return out;
    // Enough room for every full group plus the at most two bytes of a partial one.
    out.reserve(std::strlen(text) / 4 * 3 + 2);
    int group[4];
    int k = 0;
    for (const char* p = text;; ++p) {
        const int v = valueOf(static_cast<unsigned char>(*p));
        // Decoding stops at the NUL or at any foreign character, '=' padding included, and keeps
        // what came before it.
        if (v < 0)
            break;
        group[k++] = v;
        if (k == 4) {
            out += char((group[0] << 2) | ((group[1] >> 4) & 3));
            out += char((group[1] << 4) | ((group[2] >> 2) & 15));
            out += char((group[2] << 6) | group[3]);
            k = 0;
        }
    }
    // A single leftover character carries only 6 bits and yields nothing. Two yield one byte and
    // three yield two. For "QQ" both values are 16, giving (16 << 2) | 1 = 65.
    if (k >= 2)
        out += char((group[0] << 2) | ((group[1] >> 4) & 3));
    if (k == 3)
        out += char((group[1] << 4) | ((group[2] >> 2) & 15));
    return out;
}

bool HexDecode(const char* text, Bytes& output) {
    if (!text)
        return false;
    const size_t n = std::strlen(text);
    if (n % 2 != 0)
        return false;
    for (size_t i = 0; i < n; i += 2) {
        const int hi = hexValue(text[i]);
        const int lo = hexValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        output += char(hi * 16 + lo);
    }
    return true;
}

// The high nibble comes first, so 0xAB appends 'A' then 'B'.
void AppendHexUpper(std::string& out, uint8_t byte) {
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 15];
}

} // namespace mrencrypt
