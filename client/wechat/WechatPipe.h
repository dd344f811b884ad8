// The lines that the window and the WeChat page's helper program exchange over the helper's standard input
// and output. Each message is one line: a keyword, and for some a single space and one value; nothing else.
// The window says "redirect <address>" once, then "load <address>", "show" and "clear"; the helper says
// "window <id>" once its native window exists, "start <address>" when its page starts to load an address and
// "url <address>" when the address shown changes. Either side reads the other's lines as untrusted: a line is
// at most kMaxLine bytes, an address is printable ASCII without blanks (the fully encoded form), a window id is
// a decimal number within 32 bits, and a line that breaks any of this ends the exchange.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace wechatpipe {

// The longest line either side accepts, the newline included.
inline constexpr qsizetype kMaxLine = 8192;

enum class Kind { Redirect, Load, Show, Clear, Window, Start, Url };

struct Message {
    Kind kind;
    // The address of Redirect, Load, Start and Url.
    QString address;
    // The native window of Window.
    quint32 window = 0;
};

// The line for a message without a value (Show, Clear).
QByteArray encode(Kind kind);
// The line for a message with an address; empty when the address cannot be sent (see decode).
QByteArray encode(Kind kind, const QString& address);
// The line for a Window message.
QByteArray encodeWindow(quint32 window);

// The message of one line without its newline; nothing when the line breaks the format.
std::optional<Message> decode(const QByteArray& line);

// Splits what arrives into lines. A line that grows beyond kMaxLine without its newline makes the reader
// overflowed for good: the other side is not to be trusted any more.
class LineReader {
  public:
    void append(const QByteArray& bytes);
    // The next whole line without its newline; nothing when none is complete or the reader overflowed.
    std::optional<QByteArray> next();
    bool overflowed() const { return overflowed_; }

  private:
    QByteArray pending_;
    bool overflowed_ = false;
};

} // namespace wechatpipe
