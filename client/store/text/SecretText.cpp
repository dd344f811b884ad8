// Secret text that is wiped when it goes.
#include "text/SecretText.h"

#include <mbedtls/platform_util.h>

#include <utility>

namespace mirrel {

namespace {

// A copy in storage of its own, never one shared with text.
QString ownCopy(QStringView text) {
    return QString(text.data(), text.size());
}

} // namespace

SecretText::SecretText(QStringView text) : text_(ownCopy(text)) {}

SecretText::SecretText(const SecretText& other) : text_(ownCopy(other.text_)) {}

SecretText::SecretText(SecretText&& other) noexcept : text_(std::move(other.text_)) {}

SecretText& SecretText::operator=(const SecretText& other) {
    if (this != &other) {
        clear();
        text_ = ownCopy(other.text_);
    }
    return *this;
}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
    if (this != &other) {
        clear();
        text_ = std::move(other.text_);
    }
    return *this;
}

SecretText::~SecretText() {
    clear();
}

void SecretText::wipe(QString& text) {
    // data() of a detached string writes in place: it never copies first.
    if (text.isDetached() && !text.isEmpty())
        mbedtls_platform_zeroize(text.data(), std::size_t(text.size()) * sizeof(QChar));
    text = QString();
}

void SecretText::clear() {
    wipe(text_);
}

} // namespace mirrel
