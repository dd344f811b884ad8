// Markdown to HTML through Discount, set up as classic Markdown. Before Discount sees a text, a shadow pass
// follows Discount's own block and span parsing on that text to find the few places that would nest deeper
// than kMaxNesting or send Discount into unbounded rescanning, and defuses only those (a backslash before a
// marker, "&lt;" for a '<'); any other text reaches Discount byte for byte. Afterwards Discount's XHTML
// spelling of empty elements is turned into plain HTML. Discount releases its lines and paragraphs
// recursively, so it runs on a stack that holds that recursion for the text: the caller's own when it surely
// does, else one long-lived render thread's, else (a text of many MiB, or the render thread busy) a new
// thread's.

#include "MarkdownRenderer.h"

extern "C" {
#include <mkdio.h>
}

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <pthread.h>
#include <signal.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

// Exported by libmarkdown but not declared in mkdio.h. struct kw is Discount's block-tag entry (tags.h).
extern "C" {
struct kw {
    char* id;
    int size;
    int selfclose;
};
void mkd_define_tag(char* id, int selfclose);
void mkd_sort_tags(void);
void mkd_deallocate_tags(void);
struct kw* mkd_search_tags(char* pattern, int length);
}

namespace mrencrypt {
namespace {

constexpr mkd_flag_t kFlags = MKD_NOPANTS | MKD_NOTABLES | MKD_NOSTRIKETHROUGH | MKD_NOSUPERSCRIPT | MKD_NORELAXED |
                              MKD_NOHEADER | MKD_NODIVQUOTE | MKD_NOALPHALIST | MKD_NODLIST | MKD_NO_EXT | MKD_NOSTYLE |
                              MKD_EXPLICITLIST;
static_assert(kFlags == 0x805D0F44u);

constexpr int kMaxNesting = 16;
// A run of n stars or underscores can close as n/2 nested <strong>, and Discount matches it recursively.
constexpr int kMaxEmphasisRun = 2 * kMaxNesting;
constexpr int kTabStop = 4;
constexpr uint32_t kNoOrigin = UINT32_MAX;

// ---------------------------------------------------------------------------------------------------------
// Discount set-up

// hoedown treated these as block elements too; Discount keeps the tag pointers, so they must be literals.
const char* const kExtraBlockTags[] = {"FIGURE", "MATH", "NOSCRIPT", "FIELDSET", "INS", "DEL"};

// mkd_compile() calls mkd_initialize() on every render, and its first call writes a global flag and seeds
// random(); the extra tags are a global table as well. Doing both once at load leaves every render
// reading shared state only, so concurrent renders do not race.
__attribute__((constructor)) void setUpDiscount() {
    mkd_initialize();
    for (const char* tag : kExtraBlockTags)
        mkd_define_tag(const_cast<char*>(tag), 0);
    mkd_sort_tags();
}

void stopRenderThread();

// The table points into this library's read-only data; drop it before an unload can leave it dangling.
// libmarkdown releases the same table in its own destructor, and a second release is harmless. The render
// thread runs this library's code, so it ends first.
__attribute__((destructor)) void tearDownDiscount() {
    stopRenderThread();
    mkd_deallocate_tags();
}

[[noreturn]] void allocationFailed() {
    std::fputs("Allocation failed.\n", stderr);
    std::abort();
}

// ---------------------------------------------------------------------------------------------------------
// Character classes as Discount sees them (bytes above 0x7f belong to none).

bool isSpace(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool isDigit(int c) {
    return c >= '0' && c <= '9';
}
bool isAlpha(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAlnum(int c) {
    return isDigit(c) || isAlpha(c);
}
bool isPunct(int c) {
    return c > ' ' && c < 0x7f && !isAlnum(c);
}
int toUpper(int c) {
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}
int toLower(int c) {
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// Whether any byte of [p, p + n) other than '\n' is below ' ' or is DEL; sixteen bytes at a time, as every
// byte of the input passes through here.
bool hasControlByte(const char* p, size_t n) {
    typedef unsigned char Bytes __attribute__((vector_size(16)));
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        Bytes v;
        std::memcpy(&v, p + i, 16);
        Bytes hit = ((v < ' ') & (v != '\n')) | (v == 0x7f);
        uint64_t words[2];
        std::memcpy(words, &hit, 16);
        if (words[0] | words[1])
            return true;
    }
    for (; i < n; ++i) {
        unsigned char c = p[i];
        if ((c < ' ' && c != '\n') || c == 0x7f)
            return true;
    }
    return false;
}

// Link targets Discount reads as pseudo-protocols; under MKD_NO_EXT a link to one is not made.
bool isPseudoProtocol(std::string_view link) {
    for (std::string_view prefix : {"id:", "raw:", "lang:", "abbr:", "class:"}) {
        if (link.size() <= prefix.size())
            continue;
        bool same = true;
        for (size_t k = 0; same && k < prefix.size(); ++k)
            same = toLower((unsigned char)link[k]) == prefix[k];
        if (same)
            return true;
    }
    return false;
}

// Reference labels, as Discount compares them: case ignored, any white space matching any other.
using References = std::unordered_map<std::string, bool>; // label -> its target is a pseudo-protocol

std::string referenceKey(std::string_view label) {
    std::string key(label);
    for (char& c : key)
        c = isSpace((unsigned char)c) ? ' ' : char(toLower((unsigned char)c));
    return key;
}

// ---------------------------------------------------------------------------------------------------------
// Edits to the input, by input offset.

enum EditBits : uint8_t {
    kInsertSpace = 1,     // a space before the byte
    kInsertBackslash = 2, // a backslash before the byte
    kAsEntity = 4,        // the byte, a '<', becomes "&lt;"
};

struct Edit {
    uint32_t at;
    uint8_t bits;
};

std::string applyEdits(std::string_view text, std::vector<Edit>& edits) {
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at < b.at; });
    std::string out;
    out.reserve(text.size() + 4 * edits.size());
    size_t copied = 0;
    for (size_t i = 0; i < edits.size();) {
        uint32_t at = edits[i].at;
        uint8_t bits = 0;
        for (; i < edits.size() && edits[i].at == at; ++i)
            bits |= edits[i].bits;
        out.append(text, copied, at - copied);
        if (bits & kInsertSpace)
            out += ' ';
        if (bits & kInsertBackslash)
            out += '\\';
        if (bits & kAsEntity)
            out += "&lt;";
        else
            out += text[at];
        copied = at + 1;
    }
    out.append(text, copied);
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// The text as Discount's reader stores it: split at '\n', tabs expanded, other control bytes dropped.

struct TextLine {
    const char* chars;
    int len;
    uint32_t origin;     // input offset of chars[0] when `map` is null
    const uint32_t* map; // else the input offset of each character (kNoOrigin for inserted ones)
    uint32_t originOf(int i) const { return map ? map[i] : origin + uint32_t(i); }
};

class Source {
  public:
    explicit Source(std::string_view text) { read(text); }

    std::deque<TextLine>& lines() { return lines_; }

    // A copy of chars [from, from + count) of `line` with a backslash inserted before chars[at].
    const TextLine* withBackslash(const TextLine& line, int from, int count, int at) {
        std::string& chars = chars_.emplace_back();
        std::vector<uint32_t>& map = maps_.emplace_back();
        chars.reserve(count + 1);
        map.reserve(count + 1);
        for (int i = from; i < from + count; ++i) {
            if (i == at) {
                chars += '\\';
                map.push_back(kNoOrigin);
            }
            chars += line.chars[i];
            map.push_back(line.originOf(i));
        }
        return &extra_.emplace_back(TextLine{chars.data(), int(chars.size()), 0, map.data()});
    }

  private:
    void read(std::string_view text) {
        const bool clean = !hasControlByte(text.data(), text.size());
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find('\n', pos);
            bool terminated = end != std::string_view::npos;
            if (!terminated)
                end = text.size();
            addLine(text, pos, end, terminated, clean || !hasControlByte(text.data() + pos, end - pos));
            pos = end + 1;
        }
    }

    void addLine(std::string_view text, size_t from, size_t to, bool terminated, bool plain) {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(text.data());
        if (!terminated && !plain) {
            // an unterminated last line counts only if the reader keeps a byte of it
            bool kept = false;
            for (size_t i = from; i < to; ++i)
                if (b[i] != 0x7f && (b[i] >= ' ' || b[i] == '\t' || b[i] == '\v' || b[i] == '\f' || b[i] == '\r'))
                    kept = true;
            if (!kept)
                return;
        }
        if (plain) {
            lines_.push_back(TextLine{text.data() + from, int(to - from), uint32_t(from), nullptr});
            return;
        }
        std::string& chars = chars_.emplace_back();
        std::vector<uint32_t>& map = maps_.emplace_back();
        int column = 0;
        for (size_t i = from; i < to; ++i) {
            unsigned char c = text[i];
            if (c == '\t') {
                do {
                    chars += ' ';
                    map.push_back(uint32_t(i));
                } while (++column % kTabStop);
            } else if (c >= ' ' && c != 0x7f) {
                chars += char(c);
                map.push_back(uint32_t(i));
                ++column;
            }
        }
        lines_.push_back(TextLine{chars.data(), int(chars.size()), 0, map.data()});
    }

    std::deque<TextLine> lines_;
    std::deque<TextLine> extra_;
    std::deque<std::string> chars_;
    std::deque<std::vector<uint32_t>> maps_;
};

struct BudgetExceeded {};

// The characters Discount's inline reader acts on in ways that matter to the span pass.
constexpr std::array<bool, 256> kSpanSpecial = [] {
    std::array<bool, 256> is{};
    for (unsigned char c : std::string_view("![_*`\\<"))
        is[c] = true;
    return is;
}();

// ---------------------------------------------------------------------------------------------------------
// The span pass. Discount renders each paragraph and header on its own, and several of its span scanners
// look ahead to the end of that block: each '`' run for a closing run, each '<' for a '>', each '[' for its
// ']' and then the link target and title. Many unfinished openers make that quadratic (or worse), so this
// pass replays Discount's inline reader on the block, counting the characters those scanners would visit.
// Only a block whose count exceeds its budget is touched, and only the most expensive kind of opener in it
// is made plain text, which Discount renders the same way as an opener that finds no end.

class SpanGuard {
  public:
    SpanGuard(const References& references, std::vector<Edit>& edits) : references_(references), edits_(edits) {}

    // `text` is the block as Discount's inline reader gets it; `origin(i)` maps its characters to input
    // offsets (kNoOrigin for characters Discount added).
    template <typename Origin> void check(std::string_view text, Origin origin) {
        if (withinBudgetAnyway(text))
            return;
        text_ = text;
        degraded_ = 0;
        for (;;) {
            int kind = simulate(budgetFor(text.size()));
            if (kind < 0)
                break;
            degraded_ |= 1u << kind;
            degrade(kind, origin);
        }
        // Runs are cut as the last replay met them: only runs that Discount reads as emphasis count.
        for (size_t at : longRuns_)
            addEdit(origin(at), kInsertBackslash);
    }

  private:
    enum Kind { kTicks, kTags, kLinks, kKinds };

    static long budgetFor(size_t size) { return 32L * long(size) + 65536; }

    // Whether the replay can be skipped because it cannot exceed the budget, nor meet an emphasis run to cut.
    // The replay reads each opener once, and none of its scans runs past the block: a '`' scans at most
    // the block once, a '<' three times, a '[' at most four times (its label, a second label or the target,
    // and the reference key) plus once per quote (a title) and twice per '=' (an image size and its
    // title). Paragraphs of ordinary text stay far below the budget by this bound alone.
    static bool withinBudgetAnyway(std::string_view text) {
        typedef unsigned char Bytes __attribute__((vector_size(16)));
        long ticks = 0, tags = 0, brackets = 0, quotes = 0, equals = 0;
        const char* p = text.data();
        size_t n = text.size(), i = 0;
        // Sixteen bytes at a time with a counter per byte lane, emptied before a lane can overflow. Any run
        // longer than kMaxEmphasisRun covers one of these chunks completely, so only such a chunk needs the
        // replay to look at runs.
        while (i + 16 <= n) {
            Bytes t = {}, l = {}, b = {}, q = {}, e = {};
            for (int k = 0; k < 255 && i + 16 <= n; ++k, i += 16) {
                Bytes v;
                std::memcpy(&v, p + i, 16);
                Bytes stars = v == '*', underscores = v == '_';
                uint64_t starWords[2], underscoreWords[2];
                std::memcpy(starWords, &stars, 16);
                std::memcpy(underscoreWords, &underscores, 16);
                if ((starWords[0] & starWords[1]) == ~uint64_t(0) ||
                    (underscoreWords[0] & underscoreWords[1]) == ~uint64_t(0))
                    return false;
                t -= v == '`'; // a comparison gives all ones, that is -1, in each matching lane
                l -= v == '<';
                b -= v == '[';
                q -= (v == '"') | (v == '\'');
                e -= v == '=';
            }
            for (int k = 0; k < 16; ++k) {
                ticks += t[k];
                tags += l[k];
                brackets += b[k];
                quotes += q[k];
                equals += e[k];
            }
        }
        for (; i < n; ++i) {
            char c = p[i];
            ticks += c == '`';
            tags += c == '<';
            brackets += c == '[';
            quotes += c == '"' || c == '\'';
            equals += c == '=';
        }
        const long allowed = budgetFor(text.size()) / (long(text.size()) + 1); // scans of the whole block
        long perLink = 4 + quotes + 2 * equals;
        if (brackets > allowed || (brackets && perLink > allowed))
            return false;
        return ticks + 3 * tags + brackets * perLink <= allowed;
    }

    void addEdit(uint32_t at, uint8_t bits) {
        if (at != kNoOrigin)
            edits_.push_back(Edit{at, bits});
    }

    template <typename Origin> void degrade(int kind, Origin origin) {
        const std::string_view b = text_;
        size_t backslashes = 0;
        for (size_t i = 0; i < b.size(); ++i) {
            char c = b[i];
            bool escaped = backslashes % 2 == 1;
            backslashes = c == '\\' ? backslashes + 1 : 0;
            if (kind == kTicks && c == '`' && !escaped)
                addEdit(origin(i), kInsertBackslash);
            else if (kind == kLinks && c == '[' && !escaped)
                addEdit(origin(i), kInsertBackslash);
            else if (kind == kTags && c == '<') {
                // "\<x" reaches Discount's tag reader as a backslash and a '<'; keep that backslash visible.
                if (!escaped)
                    addEdit(origin(i), kAsEntity);
                else if (i + 1 < b.size() && !isSpace(b[i + 1]))
                    addEdit(origin(i), kInsertBackslash | kAsEntity);
            }
        }
    }

    // ---- the replay: returns -1 when the block stays within budget, else the kind that spent the most

    int simulate(long budget) {
        budget_ = budget;
        longRuns_.clear();
        std::fill(std::begin(spent_), std::end(spent_), 0L);
        try {
            text(0, text_.size(), 0);
        } catch (const BudgetExceeded&) {
            return int(std::max_element(std::begin(spent_), std::end(spent_)) - std::begin(spent_));
        }
        return -1;
    }

    void charge(Kind kind, long n) {
        spent_[kind] += n;
        budget_ -= n;
        if (budget_ < 0)
            throw BudgetExceeded{};
    }

    bool off(Kind kind) const { return degraded_ & (1u << kind); }

    int at(size_t i, size_t end) const { return i < end ? (unsigned char)text_[i] : EOF; }

    // Discount's isthisspace(): the edges of the current input count as blank.
    bool blankAround(size_t i, size_t begin, size_t end) const {
        if (i < begin || i >= end)
            return true;
        unsigned char c = text_[i];
        return c < 0x80 && (isSpace(c) || c < ' ');
    }

    // flags for the nested reads of link text, image text and titles
    static constexpr unsigned kNoLinks = 1, kNoImages = 2, kTagText = 4;

    // The first character at or after `i` that text() acts on; sixteen bytes at a time, as nearly every
    // character of a paragraph is plain.
    size_t nextSpecial(size_t i, size_t end) const {
        typedef unsigned char Bytes __attribute__((vector_size(16)));
        const char* p = text_.data();
        for (; i + 16 <= end; i += 16) {
            Bytes v;
            std::memcpy(&v, p + i, 16);
            Bytes hit = (v == '!') | (v == '[') | (v == '_') | (v == '*') | (v == '`') | (v == '\\') | (v == '<');
            uint64_t lo, hi;
            std::memcpy(&lo, &hit, 8);
            std::memcpy(&hi, reinterpret_cast<const char*>(&hit) + 8, 8);
            if (!(lo | hi))
                continue;
            if constexpr (std::endian::native == std::endian::little) // the lowest set byte is the first hit
                return i + size_t(lo ? std::countr_zero(lo) / 8 : 8 + std::countr_zero(hi) / 8);
            break;
        }
        while (i < end && !kSpanSpecial[(unsigned char)p[i]])
            ++i;
        return i;
    }

    void text(size_t begin, size_t end, unsigned flags) {
        size_t i = begin;
        while (i < end) {
            i = nextSpecial(i, end);
            if (i >= end)
                break;
            int c = (unsigned char)text_[i++];
            switch (c) {
            case '!':
                if (at(i, end) == '[') {
                    ++i;
                    if (!(flags & kTagText) && !off(kLinks))
                        link(i, end, flags, true);
                }
                break;
            case '[':
                if (!(flags & kTagText) && !off(kLinks))
                    link(i, end, flags, false);
                break;
            case '_':
            case '*':
                if (blankAround(i - 2, begin, end) && blankAround(i, begin, end))
                    break;
                if (!(flags & kTagText)) {
                    size_t run = i - 1;
                    while (at(i, end) == c)
                        ++i;
                    for (size_t k = run + kMaxEmphasisRun; k < i; ++k)
                        longRuns_.push_back(k);
                }
                break;
            case '`':
                if (!(flags & kTagText) && !off(kTicks))
                    codeSpan(i, end);
                break;
            case '\\':
                escape(i, end);
                break;
            case '<':
                if (!(flags & kTagText) && !off(kTags))
                    tagOrLink(i, end, flags);
                break;
            default:
                break;
            }
        }
    }

    // the character after a backslash: consumed when Discount treats the pair as an escape
    void escape(size_t& i, size_t end) {
        int c = at(i, end);
        if (c == EOF)
            return;
        switch (c) {
        case '&':
            ++i;
            return;
        case '<': {
            int next = at(i + 1, end);
            if (next == EOF || isSpace(next))
                ++i;
            return;
        }
        case '^':
        case ':':
        case '|':
            return;
        default:
            if (std::strchr(">#.-+{}]![*_\\()`", c))
                ++i;
            return;
        }
    }

    // tickhandler(): `i` is just past the first '`'
    void codeSpan(size_t& i, size_t end) {
        size_t open = i - 1;
        size_t ticks = 0;
        while (at(open + ticks, end) == '`')
            ++ticks;
        size_t size = 0, subsize = 0, subticks = 0;
        bool found = false;
        size_t k = open + ticks;
        for (; k < end; ++k) {
            if (text_[k] == '`') {
                size_t count = 0;
                while (at(k + count, end) == '`')
                    ++count;
                if (count == ticks) {
                    size = k - (open + ticks);
                    found = true;
                    break;
                }
                if (count > subticks && count < ticks) {
                    subsize = k - (open + ticks);
                    subticks = count;
                }
                k += count;
            }
        }
        charge(kTicks, long(k - open));
        if (!found && subsize) {
            size = subsize + (ticks - subticks);
            ticks = subticks;
            found = true;
        }
        if (found && size)
            i = open + 2 * ticks + size;
    }

    // maybe_tag_or_link(): `i` is just past the '<'
    void tagOrLink(size_t& i, size_t end, unsigned flags) {
        size_t size = 0;
        bool maybeTag = true;
        int c;
        for (; (c = at(i + size, end)) != '>'; ++size) {
            if (c == EOF) {
                charge(kTags, long(size));
                return;
            }
            if (c == '\\') {
                maybeTag = false;
                if (at(i + size + 1, end) != EOF)
                    ++size;
            } else if (isSpace(c)) {
                break;
            } else if (!(c == '/' || isAlnum(c))) {
                maybeTag = false;
            }
        }
        charge(kTags, long(size) + 1);
        if (!size)
            return;
        if (maybeTag || (size >= 3 && text_.compare(i, 3, "!--") == 0)) {
            size_t close = i + size;
            while ((c = at(close, end)) != '>') {
                if (c == EOF) {
                    charge(kTags, long(close - i - size));
                    return;
                }
                ++close;
            }
            charge(kTags, long(close - i - size));
            int first = toUpper(at(i, end));
            if ((flags & kNoLinks) && first == 'A' && !isAlnum(at(i + 1, end)))
                return;
            if ((flags & kNoImages) && first == 'I' && toUpper(at(i + 1, end)) == 'M' &&
                toUpper(at(i + 2, end)) == 'G' && !isAlnum(at(i + 3, end)))
                return;
            i = close; // Discount copies the tag up to its '>', then reads on from there
            return;
        }
        if (!isSpace(c) && !(flags & kNoLinks) && autolink(i, size)) {
            charge(kTags, long(size));
            i += size + 1;
        }
    }

    bool autolink(size_t from, size_t size) const {
        std::string_view t = text_.substr(from, size);
        auto startsWith = [&](std::string_view prefix) {
            if (t.size() < prefix.size())
                return false;
            for (size_t k = 0; k < prefix.size(); ++k)
                if (toLower((unsigned char)t[k]) != prefix[k])
                    return false;
            return true;
        };
        if (size > 7 && startsWith("mailto:"))
            return true;
        if (mailAddress(t))
            return true;
        return startsWith("https:") || startsWith("http:") || startsWith("news:") || startsWith("ftp:");
    }

    static bool mailAddress(std::string_view p) {
        size_t k = 0;
        auto is = [&](const char* extra) {
            unsigned char c = p[k];
            return isAlnum(c) || (c && std::strchr(extra, c));
        };
        while (k < p.size() && is("._-+*"))
            ++k;
        if (!(k < p.size() && p[k] == '@'))
            return false;
        ++k;
        if (k < p.size() && p[k] == '.')
            return false;
        bool ok = false;
        for (; k < p.size() && is("._-+"); ++k)
            if (p[k] == '.' && p.size() - k > 1)
                ok = true;
        return k == p.size() && ok;
    }

    // parenthetical('[', ']'): from just past an opener to just past its match; npos when unmatched
    size_t label(size_t i, size_t end) {
        size_t from = i;
        int depth = 1;
        while (depth) {
            int c = at(i, end);
            if (c == EOF) {
                charge(kLinks, long(i - from));
                return std::string_view::npos;
            }
            ++i;
            if (c == '\\' && (at(i, end) == ']' || at(i, end) == '['))
                ++i;
            else if (c == '[')
                ++depth;
            else if (c == ']')
                --depth;
        }
        charge(kLinks, long(i - from));
        return i;
    }

    // linkylinky(): `i` is just past the '['; on success `i` moves past the link
    void link(size_t& i, size_t end, unsigned flags, bool image) {
        size_t nameBegin = i;
        size_t p = label(i, end);
        if (p == std::string_view::npos)
            return;
        size_t nameEnd = p - 1;
        bool ok = false;
        bool pseudo = false;
        if (at(p, end) == '(') {
            ++p;
            ok = target(p, end, image, pseudo);
        } else {
            std::string_view key = text_.substr(nameBegin, nameEnd - nameBegin);
            size_t mark = p;
            if (isSpace(at(p, end)))
                ++p;
            if (at(p, end) == '[') {
                size_t second = label(p + 1, end);
                if (second == std::string_view::npos)
                    return;
                if (second - 1 > p + 1)
                    key = text_.substr(p + 1, second - 1 - (p + 1));
                p = second;
            } else {
                p = mark;
            }
            charge(kLinks, long(key.size()));
            auto found = references_.find(referenceKey(key));
            ok = found != references_.end();
            pseudo = ok && found->second;
        }
        // Links inside link text are refused (their text is read in place), images inside image text too.
        if (!ok || (!image && pseudo) || (image ? (flags & (kNoImages | kTagText)) : (flags & kNoLinks)))
            return;
        text(nameBegin, nameEnd, flags | (image ? kNoImages | kTagText : kNoLinks));
        i = p;
    }

    // linkyurl(); `p` is just past the '('
    bool target(size_t& p, size_t end, bool image, bool& pseudo) {
        size_t from = p;
        while (isSpace(at(p, end)))
            ++p;
        if (at(p, end) == EOF) {
            charge(kLinks, long(p - from));
            return false;
        }
        size_t linkBegin = p, linkEnd = p;
        bool ok;
        if (at(p, end) == '<') {
            ++p;
            linkBegin = p;
            ok = broket(p, end, image, linkEnd);
        } else {
            for (;;) {
                int c = at(p, end);
                linkEnd = p;
                if (c == ')')
                    break;
                if (c == EOF) {
                    charge(kLinks, long(p - from));
                    return false;
                }
                if ((c == '"' || c == '\'') && title(p, end, char(c)))
                    break;
                if (image && c == '=' && imageSize(p, end))
                    break;
                if (c == '\\' && isPunct(at(p + 1, end)))
                    ++p;
                ++p;
            }
            if (at(p, end) == ')')
                ++p;
            ok = true;
        }
        charge(kLinks, long(p - from));
        while (linkEnd > linkBegin && isSpace((unsigned char)text_[linkEnd - 1]))
            --linkEnd;
        if (ok)
            pseudo = isPseudoProtocol(text_.substr(linkBegin, linkEnd - linkBegin));
        return ok;
    }

    // linkybroket(): `p` is just past the '<'
    bool broket(size_t& p, size_t end, bool image, size_t& linkEnd) {
        for (;;) {
            int c = at(p, end);
            if (c == EOF)
                return false;
            ++p;
            if (c == '>') {
                linkEnd = p - 1;
                break;
            }
            if (c == '\\' && isPunct(at(p + 1, end)))
                ++p;
        }
        while (isSpace(at(p, end)))
            ++p;
        int c = at(p, end);
        bool good;
        if ((c == '\'' || c == '"') && title(p, end, char(c)))
            good = true;
        else if (image && c == '=' && imageSize(p, end))
            good = true;
        else
            good = c == ')';
        if (good && at(p, end) == ')')
            ++p;
        return good;
    }

    // linkytitle(): `p` is at the opening quote; on success it stops at the closing ')'
    bool title(size_t& p, size_t end, char quote) {
        size_t q = p;
        while (q < end) {
            char c = text_[q++];
            if (c == quote) {
                while (isSpace(at(q, end)))
                    ++q;
                if (at(q, end) == ')') {
                    charge(kLinks, long(q - p));
                    p = q;
                    return true;
                }
            }
        }
        charge(kLinks, long(q - p));
        return false;
    }

    // linkysize(): `p` is at the '='. Discount consumes the character that ends each number, unless white
    // space follows the height, in which case it only looks at the next non-blank one.
    bool imageSize(size_t& p, size_t end) {
        if (p == 0 || !isSpace((unsigned char)text_[p - 1]))
            return false;
        size_t q = p + 1;
        int c;
        do
            c = at(q++, end);
        while (isDigit(c));
        if (c != 'x') {
            charge(kLinks, long(q - p));
            return false;
        }
        do
            c = at(q++, end);
        while (isDigit(c));
        if (isSpace(c)) {
            while (isSpace(at(q, end)))
                ++q;
            c = at(q, end);
        }
        charge(kLinks, long(q - p));
        if (c == ')' || ((c == '\'' || c == '"') && title(q, end, char(c)))) {
            p = q;
            return true;
        }
        return false;
    }

    const References& references_;
    std::vector<Edit>& edits_;
    std::vector<size_t> longRuns_;
    std::string_view text_;
    unsigned degraded_ = 0;
    long budget_ = 0;
    long spent_[kKinds] = {};
};

// ---------------------------------------------------------------------------------------------------------
// The block pass: Discount's compile step (markdown.c) replayed on lightweight line views, in the same order
// and with the same in-place trimming, so it sees every line exactly as Discount will. At depth kMaxNesting
// a line that would open one more quote or list gets a backslash before its marker, which leaves it plain
// text in the enclosing paragraph. Paragraphs and headers are handed to the span pass as Discount will
// print them. Apart from one thing the pass visits each line a bounded number of times per level: the search
// for the end of an HTML block, which Discount repeats to the end of the text for every unclosed one. That
// search has a budget; an input that exhausts it is flattened instead, see guardEdits().

enum LineKind { kPlain, kCode, kRule, kDashes, kEquals };
enum ListClass { kNoList, kBullets, kNumbers };
enum HeaderType { kNoHeader, kSetext, kAtx };

struct BlockLine {
    const TextLine* src;
    int start; // Discount trims lines in place; this view does so by moving its start
    int size;
    int dle; // index of the first non-blank character
    bool checked;
    LineKind kind;
    int count;
    BlockLine* next;
    int at(int i) const { return i < size ? (unsigned char)src->chars[start + i] : 0; }
};

const kw kComment = {const_cast<char*>("!--"), 3, 0};

class BlockShadow {
  public:
    BlockShadow(Source& source, std::vector<Edit>& edits, long htmlBudget)
        : source_(source), edits_(edits), htmlBudget_(htmlBudget) {
        BlockLine* previous = nullptr;
        for (const TextLine& line : source.lines()) {
            BlockLine& b = lines_.emplace_back(BlockLine{&line, 0, line.len, 0, false, kPlain, 0, nullptr});
            b.dle = firstNonBlank(&b);
            if (previous)
                previous->next = &b;
            previous = &b;
        }
    }

    // Runs the pass; false when the HTML budget ran out.
    bool run() {
        try {
            compileDocument(lines_.empty() ? nullptr : &lines_.front());
        } catch (const BudgetExceeded&) {
            return false;
        }
        return true;
    }

    // Top-level lines that would open a quote or a list, by the input offset of their marker.
    template <typename Visit> void forEachContainerStart(Visit visit) {
        for (BlockLine& line : lines_) {
            int indent, type, marker;
            if (isQuote(&line))
                visit(line.src->originOf(line.dle));
            else if (line.dle < 4 && isList(&line, indent, type, marker))
                visit(line.src->originOf(marker));
        }
    }

    // Top-level lines that would open an HTML block, by the input offset of their '<'.
    template <typename Visit> void forEachHtmlStart(Visit visit) {
        for (BlockLine& line : lines_)
            if (isOpenTag(&line))
                visit(line.src->originOf(0));
    }

    const References& references() const { return references_; }

    // Paragraphs and headers as Discount's inline reader gets them: most are a slice of the input as it
    // stands, the others (trimmed or joined lines) are copied into spanText.
    struct SpanBlock {
        const char* direct; // the slice, or null for a copy
        size_t begin;       // the copy's offset in spanText, or the slice's input offset
        size_t size;
    };
    std::vector<SpanBlock> blocks;
    std::string spanText;

    std::string_view blockText(const SpanBlock& b) const {
        return b.direct ? std::string_view(b.direct, b.size) : std::string_view(spanText.data() + b.begin, b.size);
    }

    uint32_t originAt(const SpanBlock& b, size_t i) const {
        if (b.direct)
            return uint32_t(b.begin + i);
        size_t offset = b.begin + i;
        auto it = std::upper_bound(pieces_.begin(), pieces_.end(), offset,
                                   [](size_t o, const Piece& p) { return o < p.textOffset; });
        if (it == pieces_.begin())
            return kNoOrigin;
        --it;
        if (offset >= it->textOffset + size_t(it->count))
            return kNoOrigin;
        return it->src->originOf(it->start + int(offset - it->textOffset));
    }

  private:
    void charge(long n) {
        htmlBudget_ -= n;
        if (htmlBudget_ < 0)
            throw BudgetExceeded{};
    }

    // ---- line primitives

    static int firstNonBlank(const BlockLine* t) { return nextNonBlank(t, 0); }
    static int nextNonBlank(const BlockLine* t, int i) {
        while (i < t->size && isSpace(t->at(i)))
            ++i;
        return i;
    }
    static int nextBlank(const BlockLine* t, int i) {
        while (i < t->size && !isSpace(t->at(i)))
            ++i;
        return i;
    }
    static bool isBlank(const BlockLine* p) { return !(p && p->size > p->dle); }
    static BlockLine* skipEmpty(BlockLine* p) {
        while (p && p->dle == p->size)
            p = p->next;
        return p;
    }
    static void trimLine(BlockLine* p, int clip) {
        if (clip >= p->size) {
            p->size = p->dle = 0;
        } else if (clip > 0) {
            p->start += clip;
            p->size -= clip;
            p->dle = firstNonBlank(p);
        }
    }

    void checkLine(BlockLine* l) {
        l->checked = true;
        l->kind = kPlain;
        l->count = 0;
        if (l->dle >= 4) {
            l->kind = kCode;
            return;
        }
        int eol = l->size;
        while (eol > l->dle && isSpace(l->at(eol - 1)))
            --eol;
        bool dashes = false, spaces = false, equals = false, underscores = false, stars = false;
        for (int i = l->dle; i < eol; ++i) {
            int c = l->at(i);
            if (c != ' ')
                ++l->count;
            if (c == '-')
                dashes = true;
            else if (c == ' ')
                spaces = true;
            else if (c == '=')
                equals = true;
            else if (c == '_')
                underscores = true;
            else if (c == '*')
                stars = true;
            else {
                --l->count;
                return;
            }
        }
        if (dashes + equals + underscores + stars > 1)
            return;
        if (spaces) {
            if (underscores || stars || dashes)
                l->kind = kRule;
            return;
        }
        if (stars || underscores)
            l->kind = kRule;
        else if (dashes)
            l->kind = kDashes;
        else if (equals)
            l->kind = kEquals;
    }

    static bool isQuote(const BlockLine* t) { return t->dle < 4 && t->at(t->dle) == '>'; }
    static bool isCode(const BlockLine* t) { return t->dle >= 4; }

    bool isRule(BlockLine* t) {
        if (!t->checked)
            checkLine(t);
        return t->count > 2 && (t->kind == kRule || t->kind == kDashes || t->kind == kEquals);
    }

    bool isSetext(BlockLine* t) {
        BlockLine* n = t->next;
        if (!n)
            return false;
        if (!n->checked)
            checkLine(n);
        return n->kind == kDashes || n->kind == kEquals;
    }

    HeaderType headerType(BlockLine* t) {
        if (t->dle == 0 && t->size > 1 && t->at(0) == '#')
            return kAtx;
        return isSetext(t) ? kSetext : kNoHeader;
    }

    bool endOfBlock(BlockLine* t) { return t && (t->size <= t->dle || isRule(t) || headerType(t) != kNoHeader); }

    // islist(); `marker` is where a backslash turns the line into plain text
    ListClass isList(BlockLine* t, int& clip, int& type, int& marker) {
        if (endOfBlock(t))
            return kNoList;
        int d = t->dle;
        int c = t->at(d);
        if ((c == '*' || c == '-' || c == '+') && isSpace(t->at(d + 1))) {
            int i = nextNonBlank(t, d + 1);
            clip = i > 4 ? 4 : i;
            type = kBullets;
            marker = d;
            return kBullets;
        }
        int j = nextBlank(t, d);
        if (j > d && t->at(j - 1) == '.') {
            int k = d;
            if (t->at(k) == '+' || t->at(k) == '-')
                ++k;
            int digits = k;
            while (isDigit(t->at(k)))
                ++k;
            if (k > digits && k == j - 1) {
                clip = nextNonBlank(t, j);
                type = kNumbers;
                marker = j - 1;
                return kNumbers;
            }
        }
        return kNoList;
    }

    bool isFootnote(BlockLine* t) {
        int i = t->dle;
        if (i > 3 || t->at(i) != '[')
            return false;
        for (++i; i < t->size; ++i) {
            int c = t->at(i);
            if (c == '[')
                return false;
            if (c == ']')
                return t->at(i + 1) == ':';
        }
        return false;
    }

    const kw* isOpenTag(BlockLine* p) {
        if (!p || p->size < 3 || p->at(0) != '<')
            return nullptr;
        if (p->at(1) == '!' && p->at(2) == '-' && p->at(3) == '-')
            return &kComment;
        int i = 1;
        while (i < p->size && p->at(i) != '>' && p->at(i) != '/' && !isSpace(p->at(i)))
            ++i;
        return mkd_search_tags(const_cast<char*>(p->src->chars + p->start + 1), i - 1);
    }

    static BlockLine* consume(BlockLine* p) {
        while (p && isBlank(p))
            p = p->next;
        return p;
    }

    // A backslash before the marker at `at`; from here on Discount reads the line as plain text.
    void neutralise(BlockLine* t, int at) {
        edits_.push_back(Edit{t->src->originOf(t->start + at), kInsertBackslash});
        t->src = source_.withBackslash(*t->src, t->start, t->size, t->start + at);
        t->start = 0;
        t->size += 1;
        t->checked = false;
    }

    // ---- HTML blocks

    struct HtmlCursor {
        BlockLine* t;
        int i;
    };

    int nextHtmlChar(HtmlCursor& f) {
        while (f.t) {
            if (f.i < f.t->size) {
                charge(1);
                return f.t->at(f.i++);
            }
            f.t = f.t->next;
            f.i = 0;
        }
        return EOF;
    }

    void splitLine(BlockLine* t, int cut) {
        if (cut >= t->size)
            return;
        // Discount leaves the new line's dle at 0, whatever it starts with.
        BlockLine& rest =
            lines_.emplace_back(BlockLine{t->src, t->start + cut, t->size - cut, 0, false, kPlain, 0, t->next});
        t->next = &rest;
        t->size = cut;
    }

    BlockLine* commentBlock(BlockLine* head, bool& unclosed) {
        for (BlockLine* t = head; t; t = t->next) {
            std::string_view s(t->src->chars + t->start, size_t(t->size));
            size_t end = s.find("-->");
            charge(long(end == std::string_view::npos ? s.size() : end) + 1);
            if (end == std::string_view::npos || nextNonBlank(t, int(end) + 3) < t->size)
                continue;
            BlockLine* after = t->next;
            t->next = nullptr;
            return after;
        }
        unclosed = true;
        return nullptr;
    }

    BlockLine* htmlBlock(BlockLine* head, const kw* tag, bool& unclosed) {
        unclosed = false;
        if (tag == &kComment)
            return commentBlock(head, unclosed);
        if (tag->selfclose) {
            BlockLine* after = head->next;
            head->next = nullptr;
            return after;
        }
        HtmlCursor f{head, 0};
        int depth = 0;
        int c;
        while ((c = nextHtmlChar(f)) != EOF) {
            if (c != '<')
                continue;
            c = nextHtmlChar(f);
            if (c == '!') {
                if (nextHtmlChar(f) == '-' && nextHtmlChar(f) == '-') {
                    while ((c = nextHtmlChar(f)) != EOF)
                        if (c == '-' && nextHtmlChar(f) == '-' && nextHtmlChar(f) == '>')
                            break;
                }
                continue;
            }
            bool closing = c == '/';
            if (closing)
                c = nextHtmlChar(f);
            int i = 0;
            for (; i < tag->size; ++i, c = nextHtmlChar(f))
                if (tag->id[i] != toUpper(c))
                    break;
            if (i == tag->size && !isAlnum(c)) {
                depth += closing ? -1 : 1;
                if (depth == 0) {
                    while (c != EOF && c != '>')
                        c = nextHtmlChar(f);
                    if (c == EOF)
                        break;
                    splitLine(f.t, f.i);
                    BlockLine* after = f.t->next;
                    f.t->next = nullptr;
                    return after;
                }
            }
        }
        unclosed = true;
        return nullptr;
    }

    // ---- blocks

    BlockLine* codeBlock(BlockLine* t) {
        while (t) {
            trimLine(t, 4);
            BlockLine* r = skipEmpty(t->next);
            if (!(r && isCode(r))) {
                t->next = nullptr;
                return r;
            }
            t = r;
        }
        return nullptr;
    }

    BlockLine* headerBlock(BlockLine* p, HeaderType type) {
        BlockLine* after;
        if (type == kSetext) {
            after = p->next->next;
            p->next = nullptr;
        } else {
            int i = 0;
            while (p->at(i) == p->at(0) && i < p->size - 1 && i < 6)
                ++i;
            while (i < p->size && isSpace(p->at(i)))
                ++i;
            p->start += i;
            p->size -= i;
            p->checked = false;
            int j = p->size;
            while (j > 1 && p->at(j - 1) == '#')
                --j;
            while (j && isSpace(p->at(j - 1)))
                --j;
            p->size = j;
            after = p->next;
            p->next = nullptr;
        }
        if (!p->src->map) {
            blocks.push_back(SpanBlock{p->src->chars + p->start, p->src->originOf(p->start), size_t(p->size)});
        } else {
            size_t begin = spanText.size();
            appendText(p, p->size);
            blocks.push_back(SpanBlock{nullptr, begin, size_t(p->size)});
        }
        return after;
    }

    void appendText(const BlockLine* t, int count) {
        pieces_.push_back(Piece{spanText.size(), t->src, t->start, count});
        spanText.append(t->src->chars + t->start, size_t(count));
    }

    static bool hardBreak(const BlockLine* t) {
        return t->next && t->size > 2 && t->at(t->size - 2) == ' ' && t->at(t->size - 1) == ' ';
    }

    static int tidySize(const BlockLine* t) {
        int s = t->size;
        while (s && isSpace(t->at(s - 1)))
            --s;
        return s;
    }

    // Whether the paragraph reads exactly as the input from its first to its last character.
    static bool isSlice(const BlockLine* head) {
        for (const BlockLine* t = head; t; t = t->next) {
            if (t->src->map || !t->size || hardBreak(t))
                return false;
            if (t->next && (tidySize(t) != t->size ||
                            t->src->chars + t->start + t->size + 1 != t->next->src->chars + t->next->start))
                return false;
        }
        return true;
    }

    // printblock(): hard breaks become '\r' (Discount's MKD_EOLN), lines are joined with '\n'
    void recordParagraph(BlockLine* head) {
        if (isSlice(head)) {
            const BlockLine* last = head;
            while (last->next)
                last = last->next;
            const char* begin = head->src->chars + head->start;
            size_t size = size_t(last->src->chars + last->start + tidySize(last) - begin);
            blocks.push_back(SpanBlock{begin, head->src->originOf(head->start), size});
            return;
        }
        size_t begin = spanText.size();
        for (BlockLine* t = head; t; t = t->next) {
            if (!t->size)
                continue;
            if (hardBreak(t)) {
                appendText(t, t->size - 2);
                spanText += "\r\n";
            } else {
                appendText(t, tidySize(t));
                if (t->next)
                    spanText += '\n';
            }
        }
        blocks.push_back(SpanBlock{nullptr, begin, spanText.size() - begin});
    }

    void centre(BlockLine* first, BlockLine* last) {
        int len = last->size;
        if (len > 2 && first->at(0) == '-' && first->at(1) == '>' && last->at(len - 2) == '<' &&
            last->at(len - 1) == '-') {
            if (first->size >= 2) {
                first->start += 2;
                first->size -= 2;
            }
            last->size -= 2;
        }
    }

    bool endOfTextBlock(BlockLine* t, bool toplevel, int depth) {
        if (endOfBlock(t))
            return true;
        if (isQuote(t)) {
            if (depth < kMaxNesting)
                return true;
            neutralise(t, t->dle);
            return false;
        }
        if (toplevel)
            return false;
        int clip, type, marker;
        if (!isList(t, clip, type, marker))
            return false;
        if (depth < kMaxNesting || t->dle >= 4)
            return true;
        neutralise(t, marker);
        return false;
    }

    BlockLine* textBlock(BlockLine* head, bool toplevel, int depth) {
        for (BlockLine* t = head; t;) {
            BlockLine* next = t->next;
            if (!next || endOfTextBlock(next, toplevel, depth)) {
                centre(head, t);
                t->next = nullptr;
                recordParagraph(head);
                return next;
            }
            t = next;
        }
        return nullptr;
    }

    BlockLine* quoteBlock(BlockLine* t) {
        for (;;) {
            if (isQuote(t)) {
                int qp = t->dle + 1;
                if (t->at(qp) == ' ')
                    ++qp;
                trimLine(t, qp);
                t->checked = false;
            }
            BlockLine* q = skipEmpty(t->next);
            if (!q || (q != t->next && !isQuote(q))) {
                t->next = nullptr;
                return q;
            }
            t = q;
        }
    }

    BlockLine* listItem(BlockLine* t, int indent) {
        int clip = indent;
        bool first = true;
        for (;;) {
            t->checked = false;
            trimLine(t, clip);
            if (first) {
                int d = t->dle;
                if (t->at(d) == '[' && (t->at(d + 1) == ' ' || toLower(t->at(d + 1)) == 'x') && t->at(d + 2) == ']')
                    trimLine(t, 3); // a task-list box; Discount trims from the line's start, not from the box
                first = false;
            }
            if (indent > 4)
                indent = 4;
            BlockLine* q = skipEmpty(t->next);
            if (!q) {
                t->next = nullptr;
                return nullptr;
            }
            if (q != t->next) {
                if (q->dle < indent) {
                    q = t->next;
                    t->next = nullptr;
                    return q;
                }
                indent = clip ? clip : 2;
            }
            int z1, z2, z3;
            if (q->dle < indent && (isRule(q) || isList(q, z1, z2, z3)) && !isSetext(q)) {
                q = t->next;
                t->next = nullptr;
                return q;
            }
            clip = q->dle > indent ? indent : q->dle;
            t = q;
        }
    }

    BlockLine* listBlock(BlockLine* q, int clip, ListClass listClass, int depth) {
        BlockLine* rest = nullptr;
        while (q) {
            BlockLine* item = q;
            rest = listItem(item, clip);
            compile(item, false, depth + 1);
            int type, marker;
            q = skipEmpty(rest);
            if (!q || isList(q, clip, type, marker) != listClass)
                break;
        }
        return rest;
    }

    BlockLine* addFootnote(BlockLine* p) {
        BlockLine* np = p->next;
        int j = p->dle + 1;
        int labelBegin = j;
        while (p->at(j) != ']')
            ++j;
        std::string_view labelText(p->src->chars + p->start + labelBegin, size_t(j - labelBegin));
        j = nextNonBlank(p, j + 2);
        int linkBegin = j;
        while (j < p->size && !isSpace(p->at(j)))
            ++j;
        std::string_view link(p->src->chars + p->start + linkBegin, size_t(j - linkBegin));
        references_.emplace(referenceKey(labelText), isPseudoProtocol(link));
        j = nextNonBlank(p, j);
        if (p->at(j) == '=') {
            j = nextBlank(p, j);
            j = nextNonBlank(p, j);
        }
        if (j >= p->size && np && np->dle) {
            int c = np->at(np->dle);
            if (c == '\'' || c == '"' || c == '(')
                np = np->next;
        }
        return np;
    }

    void compile(BlockLine* ptr, bool toplevel, int depth) {
        ptr = consume(ptr);
        while (ptr) {
            int indent, type, marker;
            HeaderType header;
            if (isCode(ptr)) {
                ptr = codeBlock(ptr);
            } else if (isRule(ptr)) {
                ptr = ptr->next;
            } else if (ListClass listClass = isList(ptr, indent, type, marker)) {
                if (depth >= kMaxNesting) {
                    neutralise(ptr, marker);
                    continue;
                }
                ptr = listBlock(ptr, indent, listClass, depth);
            } else if (isQuote(ptr)) {
                if (depth >= kMaxNesting) {
                    neutralise(ptr, ptr->dle);
                    continue;
                }
                BlockLine* head = ptr;
                ptr = quoteBlock(head);
                compile(head, true, depth + 1);
            } else if ((header = headerType(ptr)) != kNoHeader) {
                ptr = headerBlock(ptr, header);
            } else {
                BlockLine* head = ptr;
                bool unclosed = true;
                if (const kw* tag = isOpenTag(head)) {
                    BlockLine* after = htmlBlock(head, tag, unclosed);
                    if (!unclosed)
                        ptr = after;
                }
                if (unclosed)
                    ptr = textBlock(head, toplevel, depth);
            }
            ptr = consume(ptr);
        }
    }

    void compileDocument(BlockLine* ptr) {
        BlockLine* cacheHead = nullptr;
        BlockLine* cacheTail = nullptr;
        auto uncache = [&] {
            if (cacheHead) {
                cacheTail->next = nullptr;
                compile(cacheHead, true, 0);
                cacheHead = cacheTail = nullptr;
            }
        };
        while (ptr) {
            if (const kw* tag = isOpenTag(ptr)) {
                uncache();
                BlockLine* head = ptr;
                bool unclosed;
                ptr = htmlBlock(head, tag, unclosed);
                if (unclosed)
                    compile(head, true, 0);
            } else if (isFootnote(ptr)) {
                ptr = consume(addFootnote(ptr));
            } else {
                if (cacheTail)
                    cacheTail->next = ptr;
                else
                    cacheHead = ptr;
                cacheTail = ptr;
                ptr = ptr->next;
            }
        }
        uncache();
    }

    struct Piece {
        size_t textOffset;
        const TextLine* src;
        int start;
        int count;
    };

    Source& source_;
    std::vector<Edit>& edits_;
    long htmlBudget_;
    std::deque<BlockLine> lines_;
    std::vector<Piece> pieces_;
    References references_;
};

// ---------------------------------------------------------------------------------------------------------

// The edits that keep `text` (already cut to what Discount reads) within the limits; empty for almost every
// document. `flattened` reports that the block pass ran out of work and the edits instead flatten the text:
// they turn every quote, list and HTML block start into plain text, after which the text needs a new pass.
std::vector<Edit> guardEdits(std::string_view text, bool& flattened) {
    const long htmlBudget = 16L * long(text.size()) + (1L << 20);
    std::vector<Edit> edits;
    Source source(text);
    BlockShadow blocks(source, edits, htmlBudget);
    flattened = !blocks.run();
    if (flattened) {
        // Without quotes, lists and HTML blocks there is nothing left to nest or to rescan at block level.
        // The lines are read afresh: the abandoned pass has trimmed and split them.
        edits.clear();
        BlockShadow raw(source, edits, htmlBudget);
        raw.forEachContainerStart([&](uint32_t at) { edits.push_back(Edit{at, kInsertBackslash}); });
        raw.forEachHtmlStart([&](uint32_t at) { edits.push_back(Edit{at, kInsertSpace}); });
        return edits;
    }
    SpanGuard spans(blocks.references(), edits);
    for (const auto& block : blocks.blocks)
        spans.check(blocks.blockText(block), [&](size_t i) { return blocks.originAt(block, i); });
    return edits;
}

// Whether `text` (already cut to what Discount reads) needs defusing; if so `edited` receives the text to
// give Discount instead.
bool guardText(std::string_view text, std::string& edited) {
    bool flattened = false;
    std::vector<Edit> edits = guardEdits(text, flattened);
    if (edits.empty())
        return false;
    edited = applyEdits(text, edits);
    if (flattened) {
        // Only HTML blocks exhaust the budget, and the flattened text has no HTML block (nor quote or list) to
        // search, so this second pass completes and its span pass sees the paragraphs Discount will see.
        std::vector<Edit> more = guardEdits(edited, flattened);
        if (!more.empty())
            edited = applyEdits(edited, more);
    }
    return true;
}

// Length of `s` up to and including the " />" of Discount's image element, or 0 when `s` does not start
// with one: <img src="…"[ height="N"][ width="N"][ title="…"] alt="…" />. Discount escapes '"', '<' and
// '>' inside the title and alt text, and '"' inside the source.
size_t imageEnd(std::string_view s) {
    size_t p = 10;
    size_t q = s.find('"', p);
    if (q == std::string_view::npos)
        return 0;
    p = q + 1;
    auto number = [&](std::string_view name) {
        if (s.substr(p, name.size()) != name)
            return;
        size_t d = p + name.size();
        size_t digits = d;
        while (d < s.size() && isDigit((unsigned char)s[d]))
            ++d;
        if (d > digits && d < s.size() && s[d] == '"')
            p = d + 1;
    };
    auto quoted = [&](std::string_view name) {
        if (s.substr(p, name.size()) != name)
            return false;
        size_t d = p + name.size();
        while (d < s.size() && s[d] != '"' && s[d] != '<' && s[d] != '>')
            ++d;
        if (d >= s.size() || s[d] != '"')
            return false;
        p = d + 1;
        return true;
    };
    number(" height=\"");
    number(" width=\"");
    quoted(" title=\"");
    if (!quoted(" alt=\"") || s.substr(p, 3) != " />")
        return 0;
    return p + 3;
}

// Discount writes <br/>, <hr /> and <img ... /> in one fixed form each; those forms become HTML, in place
// (the result only shrinks). Raw HTML is copied through untouched unless it spells one of these elements in
// exactly Discount's form, and then it only gets the same, equivalent HTML spelling. All three forms end
// in "/>", which plain HTML output hardly contains, so the search goes by that. Returns the new size.
size_t htmlEmptyElements(char* html, size_t size) {
    std::string_view s(html, size);
    size_t out = 0, copied = 0;
    auto move = [&](size_t to) {
        if (out != copied)
            std::memmove(html + out, html + copied, to - copied);
        out += to - copied;
        copied = to;
    };
    for (size_t close = s.find("/>"); close != std::string_view::npos; close = s.find("/>", close + 2)) {
        size_t cut = 0, skip = 0; // drop `skip` bytes from `cut`
        if (close >= 3 && s.substr(close - 3, 3) == "<br" && s.substr(close + 2, 1) == "\n") {
            cut = close;
            skip = 1;
        } else if (close >= 4 && s.substr(close - 4, 4) == "<hr " &&
                   (close + 2 == size || s[close + 2] == '\n' || s[close + 2] == '<')) {
            cut = close - 1;
            skip = 2;
        } else if (close >= 1 && s[close - 1] == ' ' && s.substr(close - 2, 1) == "\"") {
            // the image's start is the last '<' before, as no '<' can occur inside its attributes
            size_t lt = s.rfind('<', close);
            if (lt != std::string_view::npos && lt >= copied && imageEnd(s.substr(lt)) == close + 2 - lt) {
                cut = close - 1;
                skip = 2;
            }
        }
        if (skip) {
            move(cut);
            copied += skip;
        }
    }
    move(size);
    return out;
}

struct DocumentCleanup {
    void operator()(MMIOT* doc) const { mkd_cleanup(doc); }
};

// Discount releases a document's lines and paragraphs recursively, one stack frame for each, so a text of a
// million short lines needs some 12 MiB of stack, more than a program's main thread has. Measured on
// Discount 2.2.7, no input needs more than about 6 bytes of stack per input byte; twice that is reserved.
// The stack is address space only: pages are used as the recursion reaches them.
constexpr size_t kStackPerInputByte = 12;
constexpr size_t kStackBase = size_t(8) << 20;

MallocText discountHtml(std::string_view input) {
    std::unique_ptr<MMIOT, DocumentCleanup> doc(mkd_string(input.data(), int(input.size()), kFlags));
    if (!doc)
        allocationFailed();
    if (!mkd_compile(doc.get(), kFlags))
        allocationFailed();
    char* html = nullptr;
    int size = mkd_document(doc.get(), &html);
    if (size <= 0 || !html)
        return MallocText();
    return MallocCopy(std::string_view(html, htmlEmptyElements(html, size_t(size))));
}

struct DiscountJob {
    std::string_view input;
    MallocText html;
};

void* runDiscountJob(void* arg) {
    auto* job = static_cast<DiscountJob*>(arg);
    try {
        job->html = discountHtml(job->input);
    } catch (const std::bad_alloc&) {
        allocationFailed();
    }
    return nullptr;
}

size_t stackFor(size_t inputBytes) {
    return kStackBase + kStackPerInputByte * inputBytes;
}

// Starts a thread running job(arg) on a stack of `stack` bytes, with every signal blocked so that the
// program's own threads keep receiving them.
bool startThread(pthread_t& thread, size_t stack, void* (*job)(void*), void* arg) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return false;
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const bool started = pthread_attr_setstacksize(&attr, stack) == 0 && pthread_create(&thread, &attr, job, arg) == 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    pthread_attr_destroy(&attr);
    return started;
}

// Discount's render of `input` on a new thread whose stack holds Discount's deepest recursion for that input.
MallocText discountHtmlOnOwnThread(std::string_view input) {
    DiscountJob job{input, MallocText()};
    pthread_t thread;
    if (!startThread(thread, stackFor(input.size()), runDiscountJob, &job))
        allocationFailed();
    pthread_join(thread, nullptr);
    return std::move(job.html);
}

// The long-lived render thread. Starting a thread per render cost more than many renders themselves: a fresh
// stack to map and fault in, and a fresh allocator arena that grows by copying. This thread keeps both.
//
// (1) One caller at a time owns the thread (`owner_`, taken without waiting); another caller meanwhile
//     renders on a thread of its own, so renders never queue behind each other.
// (2) The thread's stack holds Discount's deepest recursion for a text of kSharedInputLimit bytes; a
//     longer text is never handed to it.
// (3) After a text that may have reached deep into that stack, the pages below the thread's frame are given
//     back, so one huge render does not keep its stack resident for the life of the program.
// (4) The object is never destroyed while its thread may run: it is stopped and joined when the library is
//     unloaded, and a forked child, which has no such thread, forgets the parent's object and starts anew.
class RenderThread {
  public:
    static constexpr size_t kSharedInputLimit = size_t(4) << 20;
    static constexpr size_t kReleaseStackAbove = size_t(2) << 20;

    // The render of `input` on this thread; false, with nothing done, when the thread is busy or cannot run.
    bool render(std::string_view input, MallocText& html) {
        std::unique_lock<std::mutex> owner(owner_, std::try_to_lock);
        if (!owner.owns_lock() || input.size() > kSharedInputLimit || !started())
            return false;
        std::unique_lock<std::mutex> lock(mutex_);
        job_ = DiscountJob{input, MallocText()};
        pending_ = true;
        wake_.notify_all();
        done_.wait(lock, [this] { return !pending_; });
        html = std::move(job_.html);
        return true;
    }

    void stop() {
        std::lock_guard<std::mutex> owner(owner_);
        if (state_ != State::Running)
            return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            wake_.notify_all();
        }
        pthread_join(thread_, nullptr);
        state_ = State::Stopped;
    }

  private:
    enum class State { NotStarted, Running, Failed, Stopped };

    bool started() {
        if (state_ == State::NotStarted)
            state_ = startThread(thread_, stackFor(kSharedInputLimit), &RenderThread::main, this) ? State::Running
                                                                                                  : State::Failed;
        return state_ == State::Running;
    }

    static void* main(void* self) {
        static_cast<RenderThread*>(self)->serve();
        return nullptr;
    }

    void serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return pending_ || stopping_; });
            if (stopping_)
                return;
            lock.unlock();
            runDiscountJob(&job_);
            if (job_.input.size() > kReleaseStackAbove)
                releaseStackBelowHere();
            lock.lock();
            pending_ = false;
            done_.notify_all();
        }
    }

    // Gives back the stack pages below this frame, keeping a margin for the calls made from here.
    __attribute__((noinline)) static void releaseStackBelowHere() {
        constexpr uintptr_t kMargin = 256 * 1024;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) != 0)
            return;
        void* low = nullptr;
        size_t size = 0;
        const bool known = pthread_attr_getstack(&attr, &low, &size) == 0;
        pthread_attr_destroy(&attr);
        const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
        const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        const uintptr_t from = (reinterpret_cast<uintptr_t>(low) + page - 1) & ~(page - 1);
        if (!known || here < from + kMargin)
            return;
        const uintptr_t to = (here - kMargin) & ~(page - 1);
        if (to > from)
            madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
    }

    std::mutex owner_;
    State state_ = State::NotStarted; // guarded by owner_
    pthread_t thread_{};

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    DiscountJob job_;
    bool pending_ = false;
    bool stopping_ = false;
};

// The program's render thread (4); allocated on first use and deliberately never freed.
std::atomic<RenderThread*> renderThread{nullptr};
std::once_flag forkHandlerInstalled;

RenderThread& sharedRenderThread() {
    std::call_once(forkHandlerInstalled, [] {
        pthread_atfork(nullptr, nullptr, [] { renderThread.store(nullptr, std::memory_order_relaxed); });
    });
    RenderThread* current = renderThread.load(std::memory_order_acquire);
    if (!current) {
        auto* fresh = new RenderThread;
        if (renderThread.compare_exchange_strong(current, fresh, std::memory_order_acq_rel))
            current = fresh;
        else
            delete fresh;
    }
    return *current;
}

void stopRenderThread() {
    if (RenderThread* current = renderThread.load(std::memory_order_acquire))
        current->stop();
}

// The bounds of the calling thread's stack, the guard pages left out; {0, 0} when unknown. A thread's stack
// bounds never change, so each thread asks once.
struct StackBounds {
    uintptr_t low = 0;
    uintptr_t high = 0;
};

StackBounds stackOfThisThread() {
    thread_local const StackBounds bounds = [] {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) != 0)
            return StackBounds();
        void* low = nullptr;
        size_t size = 0;
        size_t guard = 0;
        const bool known =
            pthread_attr_getstack(&attr, &low, &size) == 0 && pthread_attr_getguardsize(&attr, &guard) == 0;
        pthread_attr_destroy(&attr);
        if (!known || size <= guard)
            return StackBounds();
        return StackBounds{reinterpret_cast<uintptr_t>(low) + guard, reinterpret_cast<uintptr_t>(low) + size};
    }();
    return bounds;
}

// Whether the calling thread's own stack surely holds Discount's deepest recursion for `input`. That
// recursion releases the document's lines and paragraphs (in Discount 2.2.7 a frame of 48 bytes for a line
// and 16 for a paragraph), and there are no more of either than lines in the text; everything else Discount
// does nests no deeper than the guards allow, which kCallerStackReserve covers many times over. A frame
// outside the thread's stack (a coroutine's) is never trusted.
bool fitsOnCallersStack(std::string_view input) {
    constexpr size_t kCallerStackReserve = size_t(4) << 20;
    constexpr size_t kStackPerLine = 64;
    const StackBounds stack = stackOfThisThread();
    const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (here <= stack.low || here >= stack.high || here - stack.low < kCallerStackReserve)
        return false;
    const size_t lines = size_t(std::count(input.begin(), input.end(), '\n')) + 1;
    return lines <= (here - stack.low - kCallerStackReserve) / kStackPerLine;
}

// Discount's render of `input` on a stack that holds Discount's deepest recursion for that input: the
// caller's own where it surely does, which also keeps Discount's memory in the caller's allocator arena,
// else the render thread's, else a new thread's.
MallocText discountHtmlOnOwnStack(std::string_view input) {
    if (fitsOnCallersStack(input))
        return discountHtml(input);
    MallocText html;
    if (sharedRenderThread().render(input, html))
        return html;
    return discountHtmlOnOwnThread(input);
}

} // namespace

MallocText RenderMarkdownHtml(std::string_view text) {
    try {
        // Discount stops at the first 0xff byte, which its reader takes for EOF, and counts sizes in int; the
        // guards may lengthen the text, so it is cut well below that.
        text = text.substr(0, std::min({text.find('\xff'), text.size(), size_t(INT_MAX) / 2}));
        if (text.empty())
            return MallocText();
        std::string edited;
        std::string_view input = guardText(text, edited) ? std::string_view(edited) : text;
        return discountHtmlOnOwnStack(input.substr(0, size_t(INT_MAX)));
    } catch (const std::bad_alloc&) {
        allocationFailed();
    }
}

} // namespace mrencrypt
