// UTF-16 to UTF-8 and back with stateless converters, so no conversion carries state into the next one.
#include "Utf8.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace mirrel {

QByteArray toUtf8(QStringView text) {
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    return encoder.encode(text);
}

QString fromUtf8(const char* bytes, qsizetype size) {
    if (bytes == nullptr || size <= 0)
        return QString();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    return decoder.decode(QByteArrayView(bytes, size));
}

} // namespace mirrel
