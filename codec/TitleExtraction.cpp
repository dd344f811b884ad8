// Title extraction: the first non-empty line of the text's first 120 bytes, without leading '#' marks.
// Texts longer than 120 bytes whose first 120 bytes hold no line end fall back to the first comma piece.
#include "TitleExtraction.h"

#include <cstring>

namespace mrencrypt {
namespace {

constexpr size_t kTitleLimit = 120;

// Length of the UTF-8 unit that starts with `lead`, judged from the lead byte alone.
size_t unitLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    size_t k = 0;
    for (int bit = 5; bit >= 0 && (lead >> bit) & 1; --bit)
        ++k;
    return 2 + k;
}

// Takes the first non-empty piece ended by `separator` out of `w`; pieces before it are removed from `w`.
bool firstNonEmptyPiece(std::string& w, char separator, std::string& candidate) {
    for (;;) {
        const size_t at = w.find(separator);
        if (at == std::string::npos)
            return false;
        candidate = w.substr(0, at);
        TrimSpaces(candidate);
        if (!candidate.empty())
            return true;
        w.erase(0, at + 1);
    }
}

} // namespace

void TrimSpaces(std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, first);
}

std::string ExtractTitle(const char* text) {
    const size_t length = text ? std::strlen(text) : 0;
    if (length == 0)
        return {};

    size_t pos = 0;
    while (pos < length) {
        const size_t next = pos + unitLength(static_cast<unsigned char>(text[pos]));
        if (next > kTitleLimit)
            break;
        pos = next;
    }
    std::string w(text, pos < length ? pos : length);

    for (char& c : w)
        if (c == '\t')
            c = ' ';
    TrimSpaces(w);
    const size_t body = w.find_first_not_of("# ");
    if (body == std::string::npos)
        return {};
    w.erase(0, body);
    for (char& c : w)
        if (c == '\r')
            c = '\n';

    std::string candidate;
    if (firstNonEmptyPiece(w, '\n', candidate))
        return candidate;
    if (length > kTitleLimit && firstNonEmptyPiece(w, ',', candidate))
        return candidate;
    return w.empty() ? std::string("Title") : w;
}

} // namespace mrencrypt
