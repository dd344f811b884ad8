// Markdown rendering: the GetHTMLFromMarkdownString export beside Discount alone, set up the same way, on the
// same 1 MiB of mixed Markdown.

#include "mrencrypt.h"

extern "C" {
#include <mkdio.h>
}

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

// Discount's extensions are switched off; the same flags go to both mkd_string and mkd_compile in
// the baseline.
constexpr mkd_flag_t kFlags = MKD_NOPANTS | MKD_NOTABLES | MKD_NOSTRIKETHROUGH | MKD_NOSUPERSCRIPT | MKD_NORELAXED |
                              MKD_NOHEADER | MKD_NODIVQUOTE | MKD_NOALPHALIST | MKD_NODLIST | MKD_NO_EXT | MKD_NOSTYLE |
                              MKD_EXPLICITLIST;

// Note-like Markdown: headings, paragraphs with emphasis, code and links, lists (some nested), quotes, code
// blocks, hard breaks and rules, from a fixed seed.
const std::string& mixedMarkdown() {
    // Built once, on the first call, which comes before each timing loop, so making the text is
    // never timed and both benchmarks read the same bytes.
    static const std::string text = [] {
        const char* words[] = {"note",  "record", "sync",  "cipher", "key",  "value", "list", "item",  "page",
                               "title", "draft",  "store", "field",  "text", "mark",  "link", "query", "merge"};
        // The fixed seed makes the document identical on every run.
        std::mt19937 rng(7);
        // Gives 0 to n-1 by modulo; pick(18) reaches each of the 18 words.
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        auto sentence = [&](int n) {
            std::string s;
            for (int i = 0; i < n; ++i) {
                std::string w = words[pick(18)];
                // Four of the twelve outcomes decorate the word, so about one word in three is
                // emphasis, strong, inline code or a link.
                switch (pick(12)) {
                case 0:
                    w = "*" + w + "*";
                    break;
                case 1:
                    w = "**" + w + "**";
                    break;
                case 2:
                    w = "`" + w + "()`";
                    break;
                case 3:
                    w = "[" + w + "](https://example.com/" + w + ")";
                    break;
                default:
                    break;
                }
                s += (i ? " " : "") + w;
            }
            return s + ".";
        };
        std::string doc;
        // Stops once the text reaches 1 MiB (1,048,576 bytes); the last block may carry it
        // slightly past.
        while (doc.size() < (1u << 20)) {
            // Paragraphs take three of the ten outcomes; rules take the default one.
            switch (pick(10)) {
            case 0:
                // One to three hashes give heading levels 1 to 3.
                doc += std::string(size_t(1 + pick(3)), '#') + " " + sentence(4) + "\n";
                break;
            case 1:
            case 2:
            case 3:
                for (int i = 0, n = 1 + pick(4); i < n; ++i)
                    doc += sentence(8 + pick(10)) + "\n";
                break;
            case 4:
                for (int i = 0, n = 2 + pick(4); i < n; ++i) {
                    doc += "* " + sentence(6) + "\n";
                    // About one item in three gets a sub item; its four-space indent nests it.
                    if (pick(3) == 0)
                        doc += "    * " + sentence(5) + "\n";
                }
                break;
            case 5:
                for (int i = 0, n = 2 + pick(4); i < n; ++i)
                    doc += std::to_string(i + 1) + ". " + sentence(6) + "\n";
                break;
            case 6:
                for (int i = 0, n = 1 + pick(3); i < n; ++i)
                    doc += "> " + sentence(9) + "\n";
                break;
            case 7:
                for (int i = 0, n = 2 + pick(5); i < n; ++i)
                    doc += "    x = f(" + std::to_string(pick(100)) + ") < 3 && y > 2;\n";
                break;
            case 8:
                // Two trailing spaces before the newline make a hard line break.
                doc += sentence(7) + "  \n" + sentence(7) + "\n";
                break;
            default:
                doc += "---\n";
                break;
            }
            // The blank line ends each block, so a list or quote does not run into the next block.
            doc += "\n";
        }
        return doc;
    }();
    return text;
}

void BM_Markdown_Export(benchmark::State& state) {
    const std::string& text = mixedMarkdown();
    for (auto _ : state) {
        char* html = GetHTMLFromMarkdownString(text.c_str());
        benchmark::DoNotOptimize(html);
        // Freeing the returned buffer sits inside the loop, so its cost is timed as well.
        ReleaseStringBuffer(html);
    }
    // Bytes per iteration times iterations lets the library report throughput.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Markdown_Export)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_Markdown_Baseline(benchmark::State& state) {
    const std::string& text = mixedMarkdown();
    for (auto _ : state) {
        // The length is passed, so no terminator is needed.
        MMIOT* doc = mkd_string(text.data(), int(text.size()), kFlags);
        mkd_compile(doc, kFlags);
        char* html = nullptr;
        benchmark::DoNotOptimize(mkd_document(doc, &html));
        benchmark::DoNotOptimize(html);
        // The html buffer belongs to doc and is released with it.
        mkd_cleanup(doc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Markdown_Baseline)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace
