// Password masks and the client record key.
//
// A mask is the 16-byte record-cipher block (key type Mask) of R followed by R, R being 8 random bytes: a
// password is right when the two halves decrypt equal. The key mask is the 32-byte block of the random key
// under the client passphrase; being a whole number of AES blocks it has no length trailer.
#include "PasswordMasks.h"

#include "Base64Url.h"
#include "BuiltinConstants.h"
#include "RecordCipher.h"

#include <mbedtls/platform_util.h>

#include <cstring>

namespace mrencrypt {

PassphraseBody::PassphraseBody() {
    std::memcpy(text, builtin::kClientPassphraseBodyA, 16);
    std::memcpy(text + 16, builtin::kClientPassphraseBodyB, 12);
    text[28] = 0;
}

PassphraseBody::~PassphraseBody() {
    mbedtls_platform_zeroize(text, sizeof text);
}

std::string ClientPassphrase(const char* body) {
    std::string passphrase(builtin::kClientPassphrasePrefix, 16);
    if (body)
        passphrase += body;
    return passphrase;
}

std::string MakePasswordMask(const char* password) {
    if (!password || !*password)
        return {};
    uint8_t work[128] = {};
    if (!RandomBytes(work, 8))
        return {};
    std::memcpy(work + 8, work, 8);
    int32_t length = 0;
    std::string mask;
    if (RecordCipher(work, 16, work + 16, &length, password, true, KeyType::Mask))
        mask = Base64UrlEncode(work + 16, length);
    mbedtls_platform_zeroize(work, sizeof work);
    return mask;
}

int32_t CheckPasswordWithMaskCore(const char* password, const char* mask) {
    if (!mask || !*mask)
        return 1;
    if (!password || !*password)
        return 0;
    if (std::strlen(mask) != 22)
        return 0;
    uint8_t block[16] = {};
    const Bytes decoded = Base64UrlDecode(mask);
    std::memcpy(block, decoded.data(), decoded.size() < 16 ? decoded.size() : 16);
    uint8_t plain[32] = {};
    int32_t length = 0;
    if (!RecordCipher(block, 16, plain, &length, password, false, KeyType::Mask))
        return 0;
    const bool match = std::memcmp(plain, plain + 8, 8) == 0;
    mbedtls_platform_zeroize(plain, sizeof plain);
    return match ? 1 : 0;
}

std::string MakeClientRecordKeyMask(const char* body) {
    std::string passphrase = ClientPassphrase(body);
    uint8_t work[128] = {};
    std::string mask;
    int32_t length = 0;
    if (RandomBytes(work, 32) && RecordCipher(work, 32, work + 32, &length, passphrase.c_str(), true, KeyType::Mask) &&
        length == 32)
        mask = Base64UrlEncode(work + 32, length);
    mbedtls_platform_zeroize(work, sizeof work);
    mbedtls_platform_zeroize(passphrase.data(), passphrase.size());
    return mask;
}

std::string ClientRecordKeyFromMask(const char* mask) {
    if (!mask)
        return {};
    if (std::strlen(mask) != 43)
        return {};
    const Bytes decoded = Base64UrlDecode(mask);
    PassphraseBody body;
    std::string passphrase = ClientPassphrase(body.text);
    // Decrypting 43 characters' worth (32 bytes) never needs more than the block itself.
    uint8_t out[128] = {};
    int32_t length = 0;
    std::string key;
    if (RecordCipher(decoded.data(), int32_t(decoded.size()), out, &length, passphrase.c_str(), false,
                     KeyType::Mask) &&
        length == 32)
        key = Base64UrlEncode(out, 32);
    mbedtls_platform_zeroize(out, sizeof out);
    mbedtls_platform_zeroize(passphrase.data(), passphrase.size());
    return key;
}

} // namespace mrencrypt
