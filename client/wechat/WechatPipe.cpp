// The helper's line format: encoding, checking and splitting.
#include "WechatPipe.h"

#include <array>
#include <utility>

namespace wechatpipe {

namespace {

// One row per kind: its keyword on the line and whether an address follows it.
struct KindName {
    Kind kind;
    const char* name;
    bool hasAddress;
};

// The keywords differ, so decode finds at most one row for a line whatever the order; Window has
// no address here because its number is checked apart.
constexpr std::array<KindName, 7> kKinds{{{Kind::Redirect, "redirect", true},
                                          {Kind::Load, "load", true},
                                          {Kind::Show, "show", false},
                                          {Kind::Clear, "clear", false},
                                          {Kind::Window, "window", false},
                                          {Kind::Start, "start", true},
                                          {Kind::Url, "url", true}}};

// Every kind has a row; a value outside the table would get the first row.
const KindName& entry(Kind kind) {
    for (const KindName& k : kKinds) {
        if (k.kind == kind)
            return k;
    }
    return kKinds[0];
}

// char may be signed, so bytes of 0x80 and above are negative and fail the first test as a space
// or control byte does.
bool isAddress(const QByteArray& value) {
    if (value.isEmpty())
        return false;
    for (const char c : value) {
        if (c < 0x21 || c > 0x7e)
            return false;
    }
    return true;
}

} // namespace

QByteArray encode(Kind kind) {
    return QByteArray(entry(kind).name) + '\n';
}

QByteArray encode(Kind kind, const QString& address) {
    const QByteArray value = address.toLatin1();
    // toLatin1 turns what it cannot hold into '?', so the text must round-trip to count as ASCII.
    if (!isAddress(value) || QString::fromLatin1(value) != address)
        return QByteArray();
    QByteArray line = QByteArray(entry(kind).name) + ' ' + value + '\n';
    // The limit counts the newline, so a line of exactly kMaxLine bytes is still sent.
    return line.size() <= kMaxLine ? line : QByteArray();
}

QByteArray encodeWindow(quint32 window) {
    return QByteArray(entry(Kind::Window).name) + ' ' + QByteArray::number(window) + '\n';
}

// The line comes without its newline, so kMaxLine - 1 bytes is the longest accepted, matching
// encode.
std::optional<Message> decode(const QByteArray& line) {
    if (line.size() >= kMaxLine)
        return std::nullopt;
    const qsizetype space = line.indexOf(' ');
    const QByteArray keyword = space < 0 ? line : line.left(space);
    const QByteArray value = space < 0 ? QByteArray() : line.mid(space + 1);
    for (const KindName& k : kKinds) {
        if (keyword != k.name)
            continue;
        Message message{k.kind, QString(), 0};
        if (k.kind == Kind::Window) {
            // At most 10 digits, the length of 4294967295, so toULongLong cannot overflow;
            // 9999999999 still fails the range test below, and leading zeros are accepted.
            if (space < 0 || value.isEmpty() || value.size() > 10)
                return std::nullopt;
            for (const char c : value) {
                if (c < '0' || c > '9')
                    return std::nullopt;
            }
            const qulonglong id = value.toULongLong();
            if (id == 0 || id > 0xffffffffULL)
                return std::nullopt;
            message.window = quint32(id);
            return message;
        }
        if (!k.hasAddress)
            return space < 0 ? std::optional<Message>(message) : std::nullopt;
        // isAddress rejects a space, so "load a b" fails here.
        if (space < 0 || !isAddress(value))
            return std::nullopt;
        message.address = QString::fromLatin1(value);
        return message;
    }
    return std::nullopt;
}

void LineReader::append(const QByteArray& bytes) {
    if (overflowed_)
        return;
    pending_.append(bytes);
    // Only the part after the last newline can still be a line in the making.
    const qsizetype lastNewline = pending_.lastIndexOf('\n');
    // A tail of kMaxLine bytes with no newline can only end in a line longer than the limit, so
    // the reader gives up at once instead of buffering more.
    if (pending_.size() - (lastNewline + 1) >= kMaxLine) {
        overflowed_ = true;
        pending_.clear();
    }
}

std::optional<QByteArray> LineReader::next() {
    if (overflowed_)
        return std::nullopt;
    const qsizetype newline = pending_.indexOf('\n');
    if (newline < 0)
        return std::nullopt;
    QByteArray line = pending_.left(newline);
    pending_.remove(0, newline + 1);
    // Longer lines that arrive whole within one append pass the test above and are caught here.
    if (line.size() >= kMaxLine) {
        overflowed_ = true;
        pending_.clear();
        return std::nullopt;
    }
    return line;
}

} // namespace wechatpipe
