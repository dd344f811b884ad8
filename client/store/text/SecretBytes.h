// Bytes of a secret (a database key, a password as UTF-8) in storage of their own that is overwritten with
// zeros when they are cleared or freed, so that no copy of them stays behind in freed memory. The storage is
// never shared: a copy of a SecretBytes is a copy of the bytes, and the bytes are handed out only as a view.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <cstddef>

namespace mirrel {

// Overwrites size bytes at data with zeros, in a way the compiler does not drop.
void wipeMemory(void* data, std::size_t size);

class SecretBytes {
  public:
    SecretBytes() = default;
    explicit SecretBytes(QByteArrayView bytes);
    // Takes the storage of bytes over when nothing else shares it, and wipes what it leaves behind otherwise
    // only when it can (see wipe).
    explicit SecretBytes(QByteArray&& bytes);
    SecretBytes(const SecretBytes& other);
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(const SecretBytes& other);
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    ~SecretBytes();

    // The UTF-8 of text (a lone surrogate as U+FFFD), with no copy left outside.
    static SecretBytes utf8(QStringView text);

    // Overwrites bytes with zeros and empties it, when its storage is its alone; storage that is shared with
    // another holder is only let go, since that holder may still need it.
    static void wipe(QByteArray& bytes);

    void clear();
    bool isEmpty() const { return bytes_.isEmpty(); }
    qsizetype size() const { return bytes_.size(); }
    // NUL-terminated.
    const char* data() const { return bytes_.constData(); }
    QByteArrayView view() const { return QByteArrayView(bytes_); }

  private:
    QByteArray bytes_; // never shared
};

} // namespace mirrel
