// Markdown rendering through GetHTMLFromMarkdownString: classic Markdown only, raw HTML kept, HTML forms of
// empty elements, a nesting limit of 16, and bounded work on pathological input.

#include "CodecTestSupport.h"

extern "C" {
#include <mkdio.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <pthread.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string render(const std::string& markdown) {
    codectest::Allocated html(GetHTMLFromMarkdownString(markdown.c_str()));
    return html ? std::string(html.get()) : std::string();
}

// Discount itself with the renderer's set-up, for the cases that must come out exactly as Discount's.
std::string discount(const std::string& markdown) {
    constexpr mkd_flag_t flags = MKD_NOPANTS | MKD_NOTABLES | MKD_NOSTRIKETHROUGH | MKD_NOSUPERSCRIPT | MKD_NORELAXED |
                                 MKD_NOHEADER | MKD_NODIVQUOTE | MKD_NOALPHALIST | MKD_NODLIST | MKD_NO_EXT |
                                 MKD_NOSTYLE | MKD_EXPLICITLIST;
    MMIOT* doc = mkd_string(markdown.data(), int(markdown.size()), flags);
    mkd_compile(doc, flags);
    char* html = nullptr;
    int size = mkd_document(doc, &html);
    std::string out = size > 0 ? std::string(html, size_t(size)) : std::string();
    mkd_cleanup(doc);
    return out;
}

// Deepest nesting of the given elements in `html`.
int nesting(const std::string& html, std::initializer_list<std::string> names) {
    int depth = 0, deepest = 0;
    for (size_t lt = html.find('<'); lt != std::string::npos; lt = html.find('<', lt + 1)) {
        bool closing = html.compare(lt + 1, 1, "/") == 0;
        size_t name = lt + 1 + (closing ? 1 : 0);
        for (const std::string& n : names) {
            char after = name + n.size() < html.size() ? html[name + n.size()] : '\0';
            if (html.compare(name, n.size(), n) == 0 && (after == '>' || after == ' ')) {
                depth += closing ? -1 : 1;
                deepest = std::max(deepest, depth);
            }
        }
    }
    return deepest;
}

int blockNesting(const std::string& html) {
    return nesting(html, {"blockquote", "li"});
}

std::string repeat(const std::string& s, size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

TEST(MarkdownExport, EmptyOrNullGivesNull) {
    EXPECT_EQ(GetHTMLFromMarkdownString(nullptr), nullptr);
    EXPECT_EQ(GetHTMLFromMarkdownString(""), nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Classic Markdown, as exact output

struct Case {
    const char* name;
    std::string markdown;
    std::string html;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class MarkdownClassic : public testing::TestWithParam<Case> {};

TEST_P(MarkdownClassic, RendersExactly) {
    EXPECT_EQ(render(GetParam().markdown), GetParam().html);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarkdownClassic,
    testing::Values(
        Case{"RawHtmlPassesAsWritten", "<script>alert(1)</script>\n\n<iframe src=\"x\"></iframe>\n",
             "<script>alert(1)</script>\n\n\n\n\n<iframe src=\"x\"></iframe>\n"},
        Case{"PipeTableIsAParagraph", "| a | b |\n|---|---|\n| 1 | 2 |\n", "<p>| a | b |\n|---|---|\n| 1 | 2 |</p>"},
        Case{"FencedCodeIsNotABlock", "```\ncode\n```\n", "<p><code>\ncode\n</code></p>"},
        Case{"TwoBlanksBreakTheLineOneLineEndDoesNot", "one  \ntwo\nthree\n", "<p>one<br>\ntwo\nthree</p>"},
        Case{"RuleInHtmlForm", "a\n\n---\n\nb\n", "<p>a</p>\n\n<hr>\n\n<p>b</p>"},
        Case{"ImageInHtmlForm", "![alt](i.png \"t\")\n", "<p><img src=\"i.png\" title=\"t\" alt=\"alt\"></p>"},
        Case{"SizedImageInHtmlForm", "![a](i.png =10x20)\n",
             "<p><img src=\"i.png\" height=\"20\" width=\"10\" alt=\"a\"></p>"},
        Case{"HeadersWithoutAnchors", "# Head\n\nSetext\n======\n", "<h1>Head</h1>\n\n<h1>Setext</h1>"},
        Case{"NoSmartQuotesStrikeSuperscriptOrBareUrls", "\"q\" -- ~~s~~ x^2 http://example.com\n",
             "<p>\"q\" -- ~~s~~ x^2 http://example.com</p>"},
        Case{"ReferencesButNoFootnotes", "[x]: http://r.e \"T\"\n\n[link][x] and [^1]\n",
             "<p><a href=\"http://r.e\" title=\"T\">link</a> and [^1]</p>"},
        Case{"RawEmptyElementsInOtherSpellingsPassUnchanged", "a <br /> b <BR/> c <hr/> d <img src=x /> e<br/>f\n",
             "<p>a <br /> b <BR/> c <hr/> d <img src=x /> e<br/>f</p>"},
        Case{"ExtraBlockTagsAreBlocks", "<figure>\n*x*\n</figure>\n\n<del>*y*</del>\n",
             "<figure>\n*x*\n</figure>\n\n\n\n\n<del>*y*</del>\n"},
        Case{"NothingAfterAByteFF", "a\xff*b*\n", "<p>a</p>"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(MarkdownClassic, OrdinaryDocumentIsDiscountsOwnOutput) {
    const std::string doc =
        "# Notes\n\nSome *text* with `code`, a [link](http://x.y \"t\") and <b>html</b>.\n\n"
        "* one\n* two\n    1. nested\n    2. list\n\n> quoted\n> > twice\n\n"
        "\tcode block\n\nSetext\n---\n\n<div>\n*raw*\n</div>\n\n[r]: http://r.e\n\n[r] & <x@y.org>\n";
    EXPECT_EQ(render(doc), discount(doc));
}

// ---------------------------------------------------------------------------------------------------------
// The nesting limit: 16 levels render exactly as Discount does, the 17th level stays text.

struct Nest {
    const char* name;
    std::function<std::string(int)> make; // a document nested `depth` levels deep, ending in "deepest"
};

void PrintTo(const Nest& n, std::ostream* os) {
    *os << n.name;
}

class MarkdownNesting : public testing::TestWithParam<Nest> {};

TEST_P(MarkdownNesting, SixteenLevelsAreDiscountsOwn) {
    std::string doc = GetParam().make(16);
    std::string html = render(doc);
    EXPECT_EQ(blockNesting(html), 16);
    EXPECT_EQ(html, discount(doc));
}

TEST_P(MarkdownNesting, DeeperLevelsStayText) {
    for (int depth : {17, 40}) {
        std::string html = render(GetParam().make(depth));
        EXPECT_EQ(blockNesting(html), 16) << depth;
        EXPECT_NE(html.find("deepest"), std::string::npos) << depth;
    }
}

std::string indented(const std::string& step, const std::string& marker, int depth) {
    std::string doc;
    for (int i = 0; i < depth; ++i)
        doc += repeat(step, size_t(i)) + marker + (i + 1 == depth ? "deepest\n" : "item\n");
    return doc;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MarkdownNesting,
    testing::Values(Nest{"QuoteMarkers", [](int d) { return repeat(">", size_t(d)) + " deepest\n"; }},
                    Nest{"SpacedQuoteMarkers", [](int d) { return repeat("> ", size_t(d)) + "deepest\n"; }},
                    Nest{"BulletsOnOneLine", [](int d) { return repeat("* ", size_t(d)) + "deepest\n"; }},
                    Nest{"QuotesAndListsOnOneLine",
                         [](int d) { return repeat("> - ", size_t(d / 2)) + (d % 2 ? "> " : "") + "deepest\n"; }},
                    Nest{"IndentedBullets", [](int d) { return indented("  ", "- ", d); }},
                    Nest{"TabIndentedBullets", [](int d) { return indented("\t", "* ", d); }},
                    Nest{"IndentedNumbers", [](int d) { return indented("   ", "1. ", d); }},
                    // Discount splits the line after a closed HTML block and reads the rest as a new line.
                    Nest{"AfterHtmlBlock", [](int d) { return "<div></div>" + repeat(">", size_t(d)) + " deepest\n"; }},
                    // Lines after a deep quote continue it lazily, so later markers nest on top of it.
                    Nest{"LazyAfterQuote", [](int d) { return repeat(">", size_t(d - 1)) + " a\n# h\n* deepest\n"; }}),
    [](const testing::TestParamInfo<Nest>& info) { return std::string(info.param.name); });

TEST(MarkdownNesting, EmphasisRunsStopAtSixteenLevels) {
    std::string sixteen = repeat("*", 32) + "x" + repeat("*", 32) + "\n";
    EXPECT_EQ(nesting(render(sixteen), {"strong", "em"}), 16);
    EXPECT_EQ(render(sixteen), discount(sixteen));
    // beyond 32, the characters of a run are text
    std::string html = render(repeat("*", 40) + "x" + repeat("*", 40) + "\n");
    EXPECT_EQ(nesting(html, {"strong", "em"}), 16);
    EXPECT_NE(html.find(repeat("*", 8) + "x</strong>"), std::string::npos);
    EXPECT_NE(html.find("</strong>" + repeat("*", 8) + "</p>"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------------------
// Pathological input: each completes (the suite's timeout bounds it), nesting stays within 16 levels.

struct Hostile {
    const char* name;
    std::string markdown;
};

void PrintTo(const Hostile& h, std::ostream* os) {
    *os << h.name;
}

class MarkdownPathological : public testing::TestWithParam<Hostile> {};

TEST_P(MarkdownPathological, RendersWithinLimits) {
    const std::string& doc = GetParam().markdown;
    std::string html = render(doc);
    EXPECT_FALSE(html.empty());
    EXPECT_LE(blockNesting(html), 16);
    EXPECT_LE(nesting(html, {"strong", "em"}), 16);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, MarkdownPathological,
    testing::Values(
        Hostile{"QuoteMarkersOnOneLine", repeat(">", 100000) + " x\n"},
        Hostile{"BulletsOnOneLine", repeat("* ", 50000) + "x\n"},
        Hostile{"NumbersOnOneLine", repeat("1. ", 33000) + "x\n"}, Hostile{"IndentedList", indented("  ", "* ", 300)},
        Hostile{"QuotesAfterHtmlBlock", "<div></div>" + repeat(">", 100000) + " x\n"},
        Hostile{"OpenBrackets", repeat("[", 50000) + "\n"},
        Hostile{"NestedBrackets", repeat("[", 50000) + "x" + repeat("]", 50000) + "\n"},
        Hostile{"NestedLinks", repeat("[", 25000) + "x" + repeat("](u)", 25000) + "\n"},
        Hostile{"NestedImages", repeat("![", 25000) + "x" + repeat("](u)", 25000) + "\n"},
        Hostile{"UnclosedTargets", repeat("[a](", 25000) + "\n"},
        Hostile{"UnclosedTitles", repeat("[a](\"", 20000) + "\n"},
        Hostile{"StarRuns", repeat("*", 50000) + "x" + repeat("*", 50000) + "\n"},
        Hostile{"UnderscoreRuns", repeat("_", 50000) + "x" + repeat("_", 50000) + "\n"},
        // Discount grows its emphasis list 100 entries at a time, which sanitizer builds copy on every step,
        // so the emphasis-dense inputs are smaller, as are those below whose output is large (Discount grows
        // its output in small steps too).
        Hostile{"AlternatingEmphasis", repeat("*_", 4000) + "x" + repeat("_*", 4000) + "\n"},
        Hostile{"OpenEmphasis", repeat("*a _b ", 5000) + "\n"},
        Hostile{"NestedEmphasisAndLinks", repeat("*[_", 3000) + "x" + repeat("_](u)*", 3000) + "\n"},
        Hostile{"AngleBrackets", repeat("<", 30000) + "\n"}, Hostile{"ClosingTagStarts", repeat("</", 20000) + "\n"},
        Hostile{"Backticks", repeat("`", 50000) + "\n"}, Hostile{"UnclosedHtmlBlocks", repeat("<div>\n\n", 6000)},
        Hostile{"UnclosedComments", repeat("<!--\n\n", 6000)}),
    [](const testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

// Renders `markdown` on a thread with a stack of `stackBytes`, as a caller's own thread may have.
std::string renderOnStack(const std::string& markdown, size_t stackBytes) {
    struct Job {
        const std::string* markdown;
        std::string html;
    } job{&markdown, std::string()};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stackBytes);
    pthread_t thread;
    const int started = pthread_create(
        &thread, &attr,
        [](void* arg) -> void* {
            auto* j = static_cast<Job*>(arg);
            j->html = render(*j->markdown);
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attr);
    if (started != 0)
        return "thread not started";
    pthread_join(thread, nullptr);
    return job.html;
}

// Discount releases a document's lines and paragraphs recursively, a stack frame for each: the render must
// not depend on the stack of the thread that asks for it. (Discount grows its output in small steps, which
// sanitizer builds copy on every step, so the counts stay modest; the stack is smaller still.)
TEST(MarkdownStack, ManyShortParagraphsOrLinesRenderFromAThreadWithASmallStack) {
    constexpr size_t kSmallStack = 32 * 1024;
    constexpr size_t kCount = 10000;
    const std::string paragraphs = repeat("a\n\n", kCount);
    EXPECT_EQ(renderOnStack(paragraphs, kSmallStack), repeat("<p>a</p>\n\n", kCount).substr(0, kCount * 10 - 2));
    const std::string lines = repeat("a\n", kCount);
    EXPECT_EQ(renderOnStack(lines, kSmallStack).size(), size_t(3 + kCount * 2 - 1 + 4));
}

// Texts rendered at once from threads whose stacks are too small for Discount, so that they meet on the
// render thread or, while it is busy, on threads of their own: each gets its own text's HTML.
TEST(MarkdownStack, ConcurrentRendersFromSmallStacksEachGetTheirOwnHtml) {
    constexpr int kThreads = 6;
    constexpr int kRounds = 30;
    const auto text = [](int t, int round) {
        return "# Note " + std::to_string(t) + "\n\n" + repeat("word ", size_t(1 + round + 10 * t)) + "\n";
    };
    const auto html = [](int t, int round) {
        return "<h1>Note " + std::to_string(t) + "</h1>\n\n<p>" + repeat("word ", size_t(round + 10 * t)) + "word</p>";
    };
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const std::string got = renderOnStack(text(t, round), 64 * 1024);
                if (got != html(t, round) && failures[t].empty())
                    failures[t] = got;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(failures[t], "") << "thread " << t;
}

// A long text renders, gives its stack back, and the deep recursion of a later text still finds it.
TEST(MarkdownStack, ADeepTextAfterAVeryLongOneRendersFromASmallStack) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "Discount grows its line buffers in small steps, which sanitizer builds copy on every step";
#endif
    constexpr size_t kSmallStack = 64 * 1024;
    EXPECT_EQ(renderOnStack(std::string(size_t(5) << 19, ' ') + "\n", kSmallStack), "");
    constexpr size_t kCount = 10000;
    EXPECT_EQ(renderOnStack(repeat("a\n\n", kCount), kSmallStack),
              repeat("<p>a</p>\n\n", kCount).substr(0, kCount * 10 - 2));
}

// A forked child has none of its parent's threads, the render thread included, and renders all the same.
TEST(MarkdownStack, AForkedChildRendersAfterItsParentUsedTheRenderThread) {
    ASSERT_EQ(renderOnStack("*a*\n", 64 * 1024), "<p><em>a</em></p>");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(renderOnStack("*b*\n", 64 * 1024) == "<p><em>b</em></p>" ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace
