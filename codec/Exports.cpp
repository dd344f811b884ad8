// The fifteen C exports: each tests its pointers, runs one core operation and hands the result back,
// copied into the caller's buffer or in a block that only ReleaseStringBuffer frees.
#include "mrencrypt.h"

#include "ContentCodec.h"
#include "Identifiers.h"
#include "MarkdownRenderer.h"
#include "PasswordMasks.h"
#include "TitleCodec.h"
#include "TitleExtraction.h"

#include <cstring>
#include <string>

using namespace mrencrypt;

namespace {

const char* orEmpty(const char* text) {
    return text ? text : "";
}

// Writes size() + 1 bytes, the text and its NUL, so the caller's buffer needs that much room. An
// empty result writes only the NUL.
void copyResult(const std::string& text, char* result) {
    std::memcpy(result, text.c_str(), text.size() + 1);
}

// Null and empty results both come back as null. Otherwise ownership of the malloc block passes to
// the caller, and ReleaseStringBuffer's std::free matches that malloc.
char* allocatedResult(MallocText text) {
    return text && text.get()[0] ? text.release() : nullptr;
}

} // namespace

extern "C" {

void GetBase64Uuid(const char* text, char* result) {
    if (!text || !result)
        return;
    // An empty text hashes to the empty string, so result then holds only a NUL.
    copyResult(Md5Base64Url(text), result);
}

void CreatePasswordMask(const char* password, char* result) {
    if (!password || !result)
        return;
    copyResult(MakePasswordMask(password), result);
}

int32_t CheckPasswordWithMask(const char* password, const char* mask) {
    return CheckPasswordWithMaskCore(password, mask);
}

void GetRecordMd5(const char* doc, const char* url_account, const char* url_password, char* result) {
    if (!result)
        return;
    // Null fields are accepted, because RecordFingerprint reads each one as empty.
    copyResult(RecordFingerprint(doc, url_account, url_password), result);
}

void CreateClientRecordKeyMask(char* result) {
    if (!result)
        return;
    PassphraseBody body;
    copyResult(MakeClientRecordKeyMask(body.text), result);
}

void GetClientRecordKeyFromMask(const char* data, char* result) {
    if (!result)
        return;
    copyResult(ClientRecordKeyFromMask(data), result);
}

void GetTitleFromDoc(const char* data, char* result) {
    if (!result)
        return;
    copyResult(ExtractTitle(data), result);
}

void GetTitleEx(const char* data, const char* password, char* result) {
    if (!password || !result)
        return;
    copyResult(TitleSearchKey(data, password), result);
}

void GetUrlEx(const char* data, const char* password, char* result) {
    if (!password || !result)
        return;
    // Whatever UrlHostPart returns goes through the same TitleSearchKey as in GetTitleEx.
    copyResult(TitleSearchKey(UrlHostPart(data).c_str(), password), result);
}

void EncodeRecordTitle(const char* data, const char* password, int32_t encrypted, char* result) {
    if (!data || !password || !result)
        return;
    // Only the low byte of encrypted counts: 256 gives false, while 1 and 257 give true.
    copyResult(TitleCodec(data, password, (encrypted & 0xFF) != 0), result);
}

char* EncodeRecordContent(const char* data, const char* password, int32_t encrypted, int32_t compressed) {
    // Both flags follow the same low-byte rule. A failed or empty encode returns null.
    return allocatedResult(ContentCodec(data, password, (encrypted & 0xFF) != 0, (compressed & 0xFF) != 0));
}

char* GetHTMLFromMarkdownString(const char* data) {
    return allocatedResult(RenderMarkdownHtml(orEmpty(data)));
}

void ReleaseStringBuffer(char* buffer) {
    // A null buffer is harmless, since std::free ignores it.
    std::free(buffer);
}

void GetMachineId(char* result) {
    if (!result)
        return;
    copyResult(MachineId(), result);
}

void CreateBase64Uuid(char* result) {
    if (!result)
        return;
    copyResult(NewUuidBase64(), result);
}

} // extern "C"
