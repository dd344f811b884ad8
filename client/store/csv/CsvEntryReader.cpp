// The PCRE2 field pattern and the walk over the entries.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "csv/CsvEntryReader.h"

#include "text/UserText.h"
#include "text/Utf8.h"

#include <pcre2.h>

#include <stdexcept>
#include <string>

namespace mirrel {
namespace {

// Anchored at the field's start. Group 1: the inside of a quoted field, written as runs of anything but a
// quote joined by doubled quotes, all possessive, so a field of any length matches in one pass without
// backtracking. Group 2: a bare field. Group 3: the comma that says another field follows; without it the
// field ends the entry (a line break or the end of the text).
constexpr char kFieldPattern[] = "[ \\t]*+"
                                 "(?:\"([^\"]*+(?:\"\"[^\"]*+)*+)\"[ \\t]*+|([^\",\\r\\n]*+))"
                                 "(?:(,)|\\r\\n|\\n|\\r|\\z)";

class FieldPattern {
  public:
    FieldPattern() {
        int error = 0;
        PCRE2_SIZE offset = 0;
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kFieldPattern), PCRE2_ZERO_TERMINATED, PCRE2_ANCHORED,
                              &error, &offset, nullptr);
        if (code_ == nullptr)
            throw std::logic_error("the CSV field pattern does not compile at " + std::to_string(offset));
        // Without JIT support the interpreter runs the same pattern.
        pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
    }
    ~FieldPattern() { pcre2_code_free(code_); }
    FieldPattern(const FieldPattern&) = delete;
    FieldPattern& operator=(const FieldPattern&) = delete;

    const pcre2_code* code() const { return code_; }

  private:
    pcre2_code* code_ = nullptr;
};

const FieldPattern& fieldPattern() {
    static const FieldPattern pattern;
    return pattern;
}

QString unquoted(QByteArrayView inside) {
    if (!inside.contains('"'))
        return fromUtf8(inside.data(), inside.size());
    // The pattern matched the inside as runs joined by doubled quotes: each pair gives one quote.
    QByteArray bytes;
    bytes.reserve(inside.size());
    for (qsizetype from = 0; from < inside.size();) {
        qsizetype quote = inside.indexOf('"', from);
        if (quote < 0)
            quote = inside.size() - 1;
        bytes.append(inside.sliced(from, quote + 1 - from));
        from = quote + 2;
    }
    return fromUtf8(bytes);
}

QString bare(QByteArrayView field) {
    qsizetype begin = 0;
    qsizetype end = field.size();
    while (begin < end && uchar(field[begin]) <= ' ')
        ++begin;
    while (end > begin && uchar(field[end - 1]) <= ' ')
        --end;
    return fromUtf8(field.data() + begin, end - begin);
}

} // namespace

CsvEntryReader::CsvEntryReader(QByteArrayView text)
    : text_(text), match_(pcre2_match_data_create_from_pattern(fieldPattern().code(), nullptr)) {
    if (match_ == nullptr)
        throw std::bad_alloc();
}

CsvEntryReader::~CsvEntryReader() {
    pcre2_match_data_free(match_);
}

void CsvEntryReader::skipLine() {
    while (pos_ < text_.size() && text_[pos_] != '\r' && text_[pos_] != '\n')
        ++pos_;
    if (pos_ < text_.size())
        pos_ += text_.sliced(pos_).startsWith("\r\n") ? 2 : 1;
}

CsvEntryReader::Result CsvEntryReader::next(QStringList& fields) {
    fields.clear();
    if (pos_ >= text_.size())
        return Result::End;
    ++entryNumber_;
    const auto subject = reinterpret_cast<PCRE2_SPTR>(text_.data());
    const auto length = PCRE2_SIZE(text_.size());
    while (true) {
        const int rc = pcre2_match(fieldPattern().code(), subject, length, PCRE2_SIZE(pos_), 0, match_, nullptr);
        if (rc == PCRE2_ERROR_NOMATCH) {
            skipLine();
            return Result::Malformed;
        }
        if (rc < 0) {
            // A resource limit of the engine, not a fault of the file: stop rather than misread it.
            PCRE2_UCHAR message[256];
            pcre2_get_error_message(rc, message, sizeof message);
            throw std::runtime_error(
                mirrel::userText("reading the CSV entries failed: %1", {reinterpret_cast<const char*>(message)}));
        }
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match_);
        const auto group = [&](int n) -> QByteArrayView {
            if (n >= rc || ovector[2 * n] == PCRE2_UNSET)
                return {};
            return text_.sliced(qsizetype(ovector[2 * n]), qsizetype(ovector[2 * n + 1] - ovector[2 * n]));
        };
        const bool quoted = rc > 1 && ovector[2] != PCRE2_UNSET;
        fields.append(quoted ? unquoted(group(1)) : bare(group(2)));
        const bool more = rc > 3 && ovector[6] != PCRE2_UNSET;
        pos_ = qsizetype(ovector[1]);
        if (!more)
            return Result::Entry;
    }
}

} // namespace mirrel
