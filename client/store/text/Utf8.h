// Conversions between the program's UTF-16 text and the UTF-8 bytes that SQLite and the codec library take.
// Both directions are lossy only where the input is malformed: a lone surrogate becomes U+FFFD on the way
// out, each malformed byte sequence becomes U+FFFD on the way in.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace mirrel {

// QString::toUtf8() writes '?' for a lone surrogate; the stateless encoder writes U+FFFD, which is what the
// library and the database expect of invalid text.
QByteArray toUtf8(QStringView text);

QString fromUtf8(const char* bytes, qsizetype size);

// Whether fromUtf8(bytes) holds exactly the characters of bytes, so that bytes can stand for it: well-formed
// UTF-8 (no overlong form, no surrogate, nothing above U+10FFFF) that does not start with a byte order mark,
// which the decoder drops.
bool isPlainUtf8(QByteArrayView bytes);

inline QString fromUtf8(const QByteArray& bytes) {
    return fromUtf8(bytes.constData(), bytes.size());
}

} // namespace mirrel
