// Conversions and buffer handling around the codec library's exports.
//
// (1) Texts go to the library as NUL-terminated UTF-8; an empty text is a pointer to "", never null. A text
//     that holds U+0000 reaches the library only up to it, since the library reads up to the first NUL.
// (2) A bounded result is written into a caller buffer of kResultBufferSize bytes; the library is not told
//     the size. EncodeRecordTitle is the one export whose result can be longer, so its buffer is sized from
//     the input instead.
// (3) An allocated result is copied and handed back to ReleaseStringBuffer at once, null included.
// (4) The UTF-8 of a password lives in a SecretBytes, wiped when the call returns.
#include "MrEncrypt.h"

#include "text/SecretBytes.h"
#include "text/Utf8.h"

#include <ContentCodec.h>
#include <mrencrypt.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kResultBufferSize = 513;

using ResultBuffer = std::array<char, kResultBufferSize>;

QString readBuffer(const char* buffer, std::size_t size) {
    return mirrel::fromUtf8(buffer, qsizetype(strnlen(buffer, size)));
}

QString readBuffer(const ResultBuffer& buffer) {
    return readBuffer(buffer.data(), buffer.size());
}

// Takes over a block the library allocated and gives it back to the library however the copy ends.
class LibraryBlock {
  public:
    explicit LibraryBlock(char* block) : block_(block) {}
    ~LibraryBlock() { ReleaseStringBuffer(block_); }
    LibraryBlock(const LibraryBlock&) = delete;
    LibraryBlock& operator=(const LibraryBlock&) = delete;

    QString text() const { return block_ == nullptr ? QString() : mirrel::fromUtf8(block_, qsizetype(strlen(block_))); }
    const char* data() const { return block_; }

  private:
    char* block_;
};

int32_t flag(bool value) {
    return value ? 1 : 0;
}

} // namespace

QString MrEncrypt::CreateUuidBase64() {
    ResultBuffer result{};
    CreateBase64Uuid(result.data());
    return readBuffer(result);
}

QString MrEncrypt::GetUrlEx(const QString& data, QStringView password) {
    const QByteArray d = mirrel::toUtf8(data);
    const mirrel::SecretBytes p = mirrel::SecretBytes::utf8(password);
    ResultBuffer result{};
    ::GetUrlEx(d.constData(), p.data(), result.data());
    return readBuffer(result);
}

QString MrEncrypt::GetTitleEx(const QString& data, QStringView password) {
    const QByteArray d = mirrel::toUtf8(data);
    const mirrel::SecretBytes p = mirrel::SecretBytes::utf8(password);
    ResultBuffer result{};
    ::GetTitleEx(d.constData(), p.data(), result.data());
    return readBuffer(result);
}

QString MrEncrypt::CreatePasswordMask(QStringView password) {
    const mirrel::SecretBytes p = mirrel::SecretBytes::utf8(password);
    ResultBuffer result{};
    ::CreatePasswordMask(p.data(), result.data());
    return readBuffer(result);
}

bool MrEncrypt::CheckPasswordWithMask(QStringView password, const QString& mask) {
    const mirrel::SecretBytes p = mirrel::SecretBytes::utf8(password);
    const QByteArray m = mirrel::toUtf8(mask);
    // Only the low byte of the result counts.
    return (::CheckPasswordWithMask(p.data(), m.constData()) & 0xff) != 0;
}

QString MrEncrypt::EncodeRecordTitle(const QString& data, QStringView password, bool encrypted) {
    const QByteArray d = mirrel::toUtf8(data);
    const mirrel::SecretBytes p = mirrel::SecretBytes::utf8(password);
    // Encoding doubles a field and a field left as it is comes back whole, so twice the input and its NUL
    // always suffice; long links and tags exceed the usual 513 bytes.
    const std::size_t inputLength = strlen(d.constData());
    std::vector<char> result(std::max(kResultBufferSize, 2 * inputLength + 1), '\0');
    ::EncodeRecordTitle(d.constData(), p.data(), flag(encrypted), result.data());
    return readBuffer(result.data(), result.size());
}

QString MrEncrypt::GetTitleFromDoc(const QString& data) {
    const QByteArray d = mirrel::toUtf8(data);
    ResultBuffer result{};
    ::GetTitleFromDoc(d.constData(), result.data());
    return readBuffer(result);
}

QString MrEncrypt::GetRecordMd5(const QString& doc, const QString& url_account, const QString& url_password) {
    const QByteArray d = mirrel::toUtf8(doc);
    const QByteArray a = mirrel::toUtf8(url_account);
    const QByteArray p = mirrel::toUtf8(url_password);
    ResultBuffer result{};
    ::GetRecordMd5(d.constData(), a.constData(), p.constData(), result.data());
    return readBuffer(result);
}

QString MrEncrypt::EncodeRecordContent(const QString& data, QStringView password, bool encrypted, bool compressed) {
    const QByteArray d = mirrel::toUtf8(data);
    const mirrel::SecretBytes p = mirrel::SecretBytes::utf8(password);
    const LibraryBlock block(::EncodeRecordContent(d.constData(), p.data(), flag(encrypted), flag(compressed)));
    return block.text();
}

MrEncrypt::DecodedContent MrEncrypt::DecodeRecordContent(const QString& data, QStringView password, bool compressed,
                                                         qint64 maxBytes) {
    const QByteArray d = mirrel::toUtf8(data);
    const mirrel::SecretBytes p = mirrel::SecretBytes::utf8(password);
    const LibraryBlock block(::EncodeRecordContent(d.constData(), p.data(), flag(false), flag(compressed)));
    DecodedContent result;
    if (block.data() == nullptr)
        return result;
    result.bytes = qint64(strlen(block.data()));
    if (result.bytes > maxBytes) {
        result.tooLong = true;
        return result;
    }
    result.text = mirrel::fromUtf8(block.data(), qsizetype(result.bytes));
    return result;
}

QByteArray MrEncrypt::DecodeRecordContentStart(QByteArrayView stored, QStringView password, bool compressed,
                                               qsizetype maxBytes, bool& whole) {
    const mirrel::SecretBytes p = mirrel::SecretBytes::utf8(password);
    const std::string start = mrencrypt::DecodeContentStart(std::string_view(stored.data(), size_t(stored.size())),
                                                            p.data(), compressed, size_t(maxBytes), whole);
    return QByteArray(start.data(), qsizetype(start.size()));
}

QString MrEncrypt::CreateClientRecordKeyMask() {
    ResultBuffer result{};
    ::CreateClientRecordKeyMask(result.data());
    return readBuffer(result);
}

QString MrEncrypt::GetClientRecordKeyFromMask(const QString& data) {
    const QByteArray d = mirrel::toUtf8(data);
    ResultBuffer result{};
    ::GetClientRecordKeyFromMask(d.constData(), result.data());
    return readBuffer(result);
}

QString MrEncrypt::GetHTMLFromMarkdownString(const QString& data) {
    const QByteArray d = mirrel::toUtf8(data);
    const LibraryBlock block(::GetHTMLFromMarkdownString(d.constData()));
    return block.text();
}

QString MrEncrypt::GetMachineId() {
    ResultBuffer result{};
    ::GetMachineId(result.data());
    return readBuffer(result);
}
