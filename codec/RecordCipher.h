// The record cipher: AES-256-CBC under a key and IV derived from a password and a key type, and the random
// source of masks and keys.
#pragma once

#include <cstdint>
#include <string>

namespace mrencrypt {

enum KeyType : int32_t { Mask = 0, Content = 1 };

// Encrypts or decrypts n bytes into `output`. For encryption the output area needs room for the input
// rounded up to 16 plus a 4-byte trailer and must be zero-filled beyond the input; for decryption it needs
// room for the cipher text. `outputLength` is untouched when the call fails before any work.
bool RecordCipher(const void* input, int32_t n, void* output, int32_t* outputLength, const char* password,
                  bool encrypt, KeyType keyType);

// The key and IV of a password and key type (rule 4 of RecordCipher.cpp), for a decryption in pieces.
void DeriveKeyAndIv(const char* password, KeyType keyType, uint8_t key[32], uint8_t iv[16]);

// XORs the first 16 bytes of the scramble keystream into `digest`; false for a null digest.
bool ScrambleDigest(uint8_t* digest);

// Fills the buffer with n bytes from a freshly seeded CTR_DRBG. Returns false, leaving the buffer as it
// was, when the generator cannot be seeded or drawn from: callers must then not use the buffer.
bool RandomBytes(void* buffer, size_t n);

// Test seam: makes every following RandomBytes call fail as a seeding failure would.
void SetRandomFailureForTesting(bool fail);

// MD5 of `data`, 16 bytes.
void Md5(const void* data, size_t n, uint8_t digest[16]);

} // namespace mrencrypt
