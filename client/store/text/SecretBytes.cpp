// Secret bytes that are wiped when they go.
#include "text/SecretBytes.h"

#include "text/Utf8.h"

#include <mbedtls/platform_util.h>

#include <utility>

namespace mirrel {

namespace {

// A copy in storage of its own, never one shared with bytes.
QByteArray ownCopy(QByteArrayView bytes) {
    return QByteArray(bytes.data(), bytes.size());
}

} // namespace

void wipeMemory(void* data, std::size_t size) {
    if (data != nullptr && size > 0)
        mbedtls_platform_zeroize(data, size);
}

SecretBytes::SecretBytes(QByteArrayView bytes) : bytes_(ownCopy(bytes)) {}

SecretBytes::SecretBytes(QByteArray&& bytes) {
    if (bytes.isDetached()) {
        bytes_ = std::move(bytes);
    } else {
        bytes_ = ownCopy(bytes);
        bytes = QByteArray();
    }
}

SecretBytes::SecretBytes(const SecretBytes& other) : bytes_(ownCopy(other.bytes_)) {}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {}

SecretBytes& SecretBytes::operator=(const SecretBytes& other) {
    if (this != &other) {
        clear();
        bytes_ = ownCopy(other.bytes_);
    }
    return *this;
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
        clear();
        bytes_ = std::move(other.bytes_);
    }
    return *this;
}

SecretBytes::~SecretBytes() {
    clear();
}

SecretBytes SecretBytes::utf8(QStringView text) {
    return SecretBytes(toUtf8(text));
}

void SecretBytes::wipe(QByteArray& bytes) {
    // data() of a detached array writes in place: it never copies first.
    if (bytes.isDetached() && !bytes.isEmpty())
        wipeMemory(bytes.data(), std::size_t(bytes.size()));
    bytes = QByteArray();
}

void SecretBytes::clear() {
    wipe(bytes_);
}

} // namespace mirrel
