// Title codec and search keys.
#include "TitleCodec.h"

#include "Base64Url.h"
#include "BuiltinConstants.h"
#include "RecordCipher.h"
#include "TitleExtraction.h"

#include <cstring>

namespace mrencrypt {

// Every title byte is XORed with this one byte: the MD5 of the password (null counts as empty)
// followed by the two 5-byte suffixes, digest byte 6. The same password always gives the same
// encoding, so search keys can be compared.
uint8_t TitleKeyByte(const char* password) {
    std::string material = password ? password : "";
    material.append(builtin::kTitleKeySuffixA, 5);
    material.append(builtin::kTitleKeySuffixB, 5);
    uint8_t digest[16];
    Md5(material.data(), material.size(), digest);
    return digest[6];
}

std::string TitleCodec(const char* data, const char* password, bool encrypted) {
    const std::string field = data ? data : "";
    const size_t n = field.size();
    const uint8_t k = TitleKeyByte(password);
    if (encrypted) {
        // When encoding, n bytes become 2n uppercase hex digits, so 3 bytes give 6. An empty
        // field, or one of 1000 bytes or more, comes back unchanged.
        if (n == 0 || n >= 1000)
            return field;
        std::string out;
        out.reserve(2 * n);
        for (const char c : field)
            AppendHexUpper(out, uint8_t(c) ^ k);
        return out;
    }
    // When decoding, an empty field, one of 2048 characters or more, bad hex or an empty decode
    // comes back as given.
    if (n == 0 || n >= 2048)
        return field;
    Bytes decoded;
    if (!HexDecode(field.c_str(), decoded) || decoded.empty())
        return field;
    for (char& c : decoded)
        c = char(uint8_t(c) ^ k);
    // Keeps only the bytes before the first zero byte that the XOR produced.
    decoded.resize(strnlen(decoded.data(), decoded.size()));
    return decoded;
}

void CutAtSlash(std::string& text, size_t limit) {
    TrimSpaces(text);
    if (text.size() <= limit)
        return;
    // Cuts at the last '/' at or before index limit, or at limit when there is none: with limit 5,
    // "ab/cdefg" becomes "ab".
    const size_t slash = text.rfind('/', limit);
    text.resize(slash == std::string::npos ? limit : slash);
}

std::string TitleSearchKey(const char* text, const char* password) {
    if (!text || !*text)
        return {};
    std::string cut = text;
    CutAtSlash(cut, 128);
    if (cut.empty())
        return {};
    // Only ASCII A to Z are lowered, so titles that differ only in that case share a key. The
    // 128-byte cut keeps keys to at most 256 hex digits.
    for (char& c : cut)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return TitleCodec(cut.c_str(), password, true);
}

std::string UrlHostPart(const char* url) {
    std::string host = url ? url : "";
    CutAtSlash(host, 255);
    if (host.empty())
        return host;
    const size_t colon = host.find(':');
    if (colon != std::string::npos) {
        // "scheme://host": drop the scheme, its colon and the two slashes. A colon too near the end to be
        // followed by two bytes leaves nothing that could be a host.
        if (host.size() - colon - 1 >= 2)
            host.erase(0, colon + 3);
        else
            host.clear();
    }
    const size_t slash = host.find('/');
    if (slash != std::string::npos)
        host.resize(slash);
    return host;
}

} // namespace mrencrypt
