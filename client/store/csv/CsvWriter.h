// Writes CSV text as UTF-8 in chunks: each field's text is encoded straight into one reused buffer, which is
// handed to a sink whenever it holds a chunk, so that a large export neither keeps its whole file in memory
// nor converts any value twice. Text that is UTF-8 already is written without a conversion.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringEncoder>
#include <QStringView>

#include <functional>

namespace mirrel {

class CsvWriter {
  public:
    using Sink = std::function<void(QByteArrayView)>;

    explicit CsvWriter(Sink sink);
    CsvWriter(const CsvWriter&) = delete;
    CsvWriter& operator=(const CsvWriter&) = delete;

    // Bytes as they stand (separators, line ends, numbers).
    void raw(QByteArrayView bytes);
    void number(qint64 value);
    // value with every double quote doubled and, when it ends with a backslash, one blank after that
    // backslash. The blank is lost again on import, since imported values lose their trailing blanks.
    void CsvEscape(QStringView value);
    // value with every double quote doubled and nothing else.
    void quoted(QStringView value);
    // The same for the text of UTF-8 bytes, as the two above write mirrel::fromUtf8(utf8): well-formed bytes
    // are copied as they stand, others go through the decoder.
    void CsvEscape(QByteArrayView utf8);
    void quoted(QByteArrayView utf8);
    // Hands what is buffered to the sink.
    void flush();

  private:
    void utf8(QStringView text);
    void quotedPlain(QByteArrayView utf8);
    void flushIfFull();

    Sink sink_;
    QByteArray buffer_;
    QStringEncoder encoder_;
};

} // namespace mirrel
