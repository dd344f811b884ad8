// The record cipher.
//
// Block rules, for a plain input of n >= 1 bytes:
//   (1) n a multiple of 16: the cipher block is the n bytes of AES-256-CBC cipher text, nothing else.
//   (2) otherwise the input is zero-filled up to the next multiple P of 16, encrypted, and n follows in clear
//       as a 4-byte little-endian trailer: P + 4 bytes.
//   (3) decryption accepts only 16k or 16k + 4 bytes (k >= 1); the trailer gives the plain length, capped
//       at the cipher text length, and must be positive.
//   (4) the IV depends on the key type only and the key on password and key type, so encryption is
//       deterministic; there is no integrity check and a wrong password decrypts to other bytes.
//   (5) an empty password leaves the bytes as they are, both ways.
#include "RecordCipher.h"

#include "BuiltinConstants.h"

#include <mbedtls/aes.h>
#include <mbedtls/md5.h>
#include <mbedtls/platform_util.h>

#include <cstring>

namespace mrencrypt {
namespace {

void buildRecordKeySalt(char salt[33]) {
    std::memcpy(salt, builtin::kRecordKeySaltA, 16);
    std::memcpy(salt + 16, builtin::kRecordKeySaltB, 16);
    salt[32] = builtin::kRecordKeySaltC;
}

void writeLe32(uint8_t* p, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
    p[2] = uint8_t(u >> 16);
    p[3] = uint8_t(u >> 24);
}

int32_t readLe32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

} // namespace

void DeriveKeyAndIv(const char* password, KeyType keyType, uint8_t key[32], uint8_t iv[16]) {
    char salt[33];
    buildRecordKeySalt(salt);
    const char* slice = salt + (keyType == KeyType::Mask ? 0 : 9);
    Md5(slice, 8, iv);

    std::string material(password);
    material.append(slice, 8);
    uint8_t d[16];
    Md5(material.data(), material.size(), d);
    std::memcpy(key, d, 16);
    std::memcpy(key + 16, d, 16);
    ScrambleDigest(key);
    mbedtls_platform_zeroize(material.data(), material.size());
    mbedtls_platform_zeroize(d, sizeof d);
    mbedtls_platform_zeroize(salt, sizeof salt);
}

void Md5(const void* data, size_t n, uint8_t digest[16]) {
    mbedtls_md5_ret(static_cast<const unsigned char*>(data), n, digest);
}

bool ScrambleDigest(uint8_t* digest) {
    if (!digest)
        return false;
    char k[18];
    std::memcpy(k, builtin::kDigestScrambleKeyA, 16);
    std::memcpy(k + 16, builtin::kDigestScrambleKeyB, 2);

    uint8_t s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = uint8_t(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + static_cast<uint8_t>(k[i % 18])) & 0xFF;
        std::swap(s[i], s[j]);
    }
    for (int n = 0, i = 0, j = 0; n < 16; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        digest[n] ^= s[(s[i] + s[j]) & 0xFF];
    }
    mbedtls_platform_zeroize(s, sizeof s);
    mbedtls_platform_zeroize(k, sizeof k);
    return true;
}

bool RecordCipher(const void* input, int32_t n, void* output, int32_t* outputLength, const char* password,
                  bool encrypt, KeyType keyType) {
    if (!input || !output || !outputLength || n == 0)
        return false;
    auto* out = static_cast<uint8_t*>(output);
    if (!password || !*password) {
        if (n < 0)
            return false;
        std::memmove(out, input, size_t(n));
        *outputLength = n;
        return true;
    }

    uint8_t key[32];
    uint8_t iv[16];
    DeriveKeyAndIv(password, keyType, key, iv);
    *outputLength = 0;

    mbedtls_aes_context aes;
    mbedtls_aes_init(&aes);
    bool ok = false;
    if (encrypt) {
        if (n > 0) {
            const int32_t padded = (n % 16 == 0) ? n : (n / 16 + 1) * 16;
            std::memmove(out, input, size_t(n));
            if (mbedtls_aes_setkey_enc(&aes, key, 256) == 0 &&
                mbedtls_aes_crypt_cbc(&aes, MBEDTLS_AES_ENCRYPT, size_t(padded), iv, out, out) == 0) {
                int32_t length = padded;
                if (padded > n) {
                    writeLe32(out + padded, n);
                    length = padded + 4;
                }
                *outputLength = length;
                ok = true;
            }
        }
    } else if (n > 0) {
        const int32_t even = n & ~15;
        const bool trailer = even != n;
        const int32_t c = trailer ? n - 4 : n;
        if (c > 0 && c % 16 == 0 && mbedtls_aes_setkey_dec(&aes, key, 256) == 0 &&
            mbedtls_aes_crypt_cbc(&aes, MBEDTLS_AES_DECRYPT, size_t(c), iv, static_cast<const uint8_t*>(input),
                                  out) == 0) {
            int32_t plain = c;
            if (trailer) {
                const int32_t t = readLe32(static_cast<const uint8_t*>(input) + n - 4);
                plain = t < c ? t : c;
            }
            if (plain > 0) {
                *outputLength = plain;
                ok = true;
            }
        }
    }
    mbedtls_aes_free(&aes);
    mbedtls_platform_zeroize(key, sizeof key);
    return ok;
}

} // namespace mrencrypt
