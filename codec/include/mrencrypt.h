/* mrencrypt: the record codec library of Mirrel.
 *
 * Fifteen plain C exports. Texts are NUL-terminated UTF-8 (treated as bytes, never validated); a null text
 * counts as the empty text unless the function says it returns at once on it. Boolean arguments count only
 * their low byte.
 *
 * Result buffers: a function with a bounded result copies it, NUL-terminated, into `result`, a buffer the
 * caller owns. The function is not told the buffer's size. A 513-byte buffer takes every result except
 * the one of EncodeRecordTitle, which can be longer (see there).
 *
 * Allocated results: EncodeRecordContent and GetHTMLFromMarkdownString return a block of exactly
 * strlen(result) + 1 bytes that only ReleaseStringBuffer may free, or NULL when the result is empty.
 */
#ifndef MRENCRYPT_H
#define MRENCRYPT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(MRENCRYPT_BUILDING)
#define MRENCRYPT_API __attribute__((visibility("default")))
#else
#define MRENCRYPT_API
#endif

/* The 22-character base64url MD5 identifier of `text`; empty for an empty text. Returns at once on NULL. */
MRENCRYPT_API void GetBase64Uuid(const char* text, char* result);

/* The 22-character mask of `password`; empty for an empty password or on a cipher failure (including a
 * random source that could not be seeded). Returns at once on NULL. */
MRENCRYPT_API void CreatePasswordMask(const char* password, char* result);

/* 1 when `password` matches `mask`, else 0. An empty or NULL mask accepts every password. */
MRENCRYPT_API int32_t CheckPasswordWithMask(const char* password, const char* mask);

/* The 22-character fingerprint of a record's text, login and link password. */
MRENCRYPT_API void GetRecordMd5(const char* doc, const char* url_account, const char* url_password, char* result);

/* A new 43-character client record key mask; empty when no key could be made. */
MRENCRYPT_API void CreateClientRecordKeyMask(char* result);

/* The 43-character client record key wrapped in `data`; empty when `data` is not a 43-character mask. */
MRENCRYPT_API void GetClientRecordKeyFromMask(const char* data, char* result);

/* The title of a Markdown text, at most 120 bytes. */
MRENCRYPT_API void GetTitleFromDoc(const char* data, char* result);

/* The search key of a title, at most 256 bytes. Returns at once on a NULL password. */
MRENCRYPT_API void GetTitleEx(const char* data, const char* password, char* result);

/* The search key of a link's host, at most 256 bytes. Returns at once on a NULL password. */
MRENCRYPT_API void GetUrlEx(const char* data, const char* password, char* result);

/* Encodes (`encrypted` true) or decodes a short field. Returns at once on a NULL `data` or `password`.
 * The result is NOT bounded by 512 bytes: encoding gives 2n bytes for a field of n = 1 to 999 bytes (up to
 * 1998 bytes), and a field that is not encoded or decoded comes back unchanged, whatever its length. The
 * caller sizes `result` from the input: 2 * strlen(data) + 1 bytes always suffice. */
MRENCRYPT_API void EncodeRecordTitle(const char* data, const char* password, int32_t encrypted, char* result);

/* Encodes (`encrypted` true) or decodes record content, compressed or not. With an empty password the
 * result is a copy of `data`. Returns an allocated block, or NULL for an empty result. */
MRENCRYPT_API char* EncodeRecordContent(const char* data, const char* password, int32_t encrypted,
                                        int32_t compressed);

/* The HTML of a Markdown text. Returns an allocated block, or NULL for an empty result. */
MRENCRYPT_API char* GetHTMLFromMarkdownString(const char* data);

/* Frees a block returned by EncodeRecordContent or GetHTMLFromMarkdownString; NULL is ignored. */
MRENCRYPT_API void ReleaseStringBuffer(char* buffer);

/* The 22-character identifier of this machine. Calls are serialised inside the library. */
MRENCRYPT_API void GetMachineId(char* result);

/* A fresh random 22-character identifier. */
MRENCRYPT_API void CreateBase64Uuid(char* result);

#ifdef __cplusplus
}
#endif

#endif
