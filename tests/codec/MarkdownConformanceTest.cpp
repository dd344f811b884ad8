// The classic Markdown test suite (MarkdownTest 1.0.3) through GetHTMLFromMarkdownString, compared with the
// reference HTML as a stream of tokens: tags with their attributes in any order, text with entities decoded
// and white space collapsed, white space between tags ignored, <br>, <br/> and <br /> alike.

#include "CodecTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The suite's .text and .html files are read from this directory, and the test skips itself when
// the directory does not exist.
const fs::path kSuite = fs::path(MIRREL_CONFORMANCE_DIR) / "markdown-1.0.3";

// The file is read in binary mode so line ends reach the tokenizer unchanged. A file that cannot
// be opened yields an empty string, which the ASSERT_FALSE on the reference tokens catches.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Encodes a code point as one to four UTF-8 bytes, chosen by the thresholds 0x80, 0x800 and
// 0x10000. For example, 0xA9 takes the two-byte branch: 0xC0 | (0xA9 >> 6) gives 0xC2 and 0x80 |
// (0xA9 & 0x3F) gives 0xA9.
void appendUtf8(std::string& out, unsigned long code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// Numeric references and the named ones these documents use.
std::string decodeEntities(const std::string& s) {
    static const std::pair<const char*, const char*> named[] = {
        {"amp", "&"},  {"lt", "<"},          {"gt", ">"},         {"quot", "\""},
        {"apos", "'"}, {"nbsp", "\xC2\xA0"}, {"copy", "\xC2\xA9"}};
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // An '&' counts as a reference only when a ';' follows within 10 characters. Any other
        // '&', and every other character, is copied as it is.
        size_t semi = s[i] == '&' ? s.find(';', i) : std::string::npos;
        if (semi == std::string::npos || semi - i > 10) {
            out += s[i];
            continue;
        }
        std::string name = s.substr(i + 1, semi - i - 1);
        // Numeric references decode in decimal or, after 'x' or 'X', in hex, so "&#65;" and
        // "&#x41;" both give "A".
        if (name.size() > 1 && name[0] == '#') {
            bool hex = name[1] == 'x' || name[1] == 'X';
            appendUtf8(out, std::stoul(name.substr(hex ? 2 : 1), nullptr, hex ? 16 : 10));
            i = semi;
            continue;
        }
        auto known = std::find_if(std::begin(named), std::end(named), [&](auto& e) { return name == e.first; });
        // An unknown name such as "&foo;" keeps its '&', and scanning resumes at the next
        // character, so the whole reference passes through as text.
        if (known == std::end(named)) {
            out += s[i];
            continue;
        }
        out += known->second;
        i = semi;
    }
    return out;
}

// Splitting with >> drops leading and trailing white space and joins the words with single spaces.
// Text made only of white space becomes empty.
std::string collapse(const std::string& s) {
    std::string out;
    std::istringstream words(s);
    for (std::string word; words >> word;)
        out += (out.empty() ? "" : " ") + word;
    return out;
}

std::string lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower((unsigned char)c));
    return s;
}

// One token per tag ("<name attr=value ...>" with sorted attributes, "</name>") or run of text ("text").
std::vector<std::string> tokens(const std::string& html) {
    std::vector<std::string> out;
    std::string text;
    auto flushText = [&] {
        // Entities are decoded before white space is collapsed. A run that collapses to nothing
        // produces no token, which is how white space between tags disappears from the comparison.
        std::string t = collapse(decodeEntities(text));
        if (!t.empty()) {
            if (!out.empty() && out.back().rfind("text ", 0) == 0)
                out.back() += " " + t;
            else
                out.push_back("text " + t);
        }
        text.clear();
    };
    for (size_t i = 0; i < html.size();) {
        if (html[i] != '<') {
            text += html[i++];
            continue;
        }
        // A comment becomes its own token with its white space collapsed. An unterminated comment
        // runs to the end of the input.
        if (html.compare(i, 4, "<!--") == 0) {
            size_t end = html.find("-->", i + 4);
            end = end == std::string::npos ? html.size() : end + 3;
            flushText();
            out.push_back("comment " + collapse(html.substr(i, end - i)));
            i = end;
            continue;
        }
        // a tag: name, then attributes whose quoted values may hold '>'
        size_t p = i + 1;
        bool closing = p < html.size() && html[p] == '/';
        p += closing;
        size_t nameEnd = p;
        while (nameEnd < html.size() && std::isalnum((unsigned char)html[nameEnd]))
            ++nameEnd;
        // A '<' that is not followed by a letter or digit, such as "< " or "<=", stays in the
        // text.
        if (nameEnd == p) {
            text += html[i++];
            continue;
        }
        std::vector<std::string> attributes;
        size_t q = nameEnd;
        while (q < html.size() && html[q] != '>') {
            // White space and '/' inside a tag are skipped, so <br>, <br/> and <br /> all produce
            // the same token.
            if (std::isspace((unsigned char)html[q]) || html[q] == '/') {
                ++q;
                continue;
            }
            size_t a = q;
            while (q < html.size() && !std::isspace((unsigned char)html[q]) && html[q] != '=' && html[q] != '>')
                ++q;
            // Attribute names are lowercased; values are only entity-decoded, so they still
            // compare case-sensitively.
            std::string name = lower(html.substr(a, q - a)), value;
            if (q < html.size() && html[q] == '=') {
                ++q;
                // A quoted value runs to the matching quote and may hold '>'. An unquoted value
                // stops at white space or '>'. A missing closing quote takes the rest of the
                // input.
                if (q < html.size() && (html[q] == '"' || html[q] == '\'')) {
                    size_t close = html.find(html[q], q + 1);
                    close = close == std::string::npos ? html.size() : close;
                    value = html.substr(q + 1, close - q - 1);
                    q = close + 1;
                } else {
                    size_t v = q;
                    while (q < html.size() && !std::isspace((unsigned char)html[q]) && html[q] != '>')
                        ++q;
                    value = html.substr(v, q - v);
                }
            }
            // An attribute without '=' gets an empty value, so `checked` and `checked=""` give the
            // same token.
            attributes.push_back(name + "=" + decodeEntities(value));
        }
        // Sorting makes attribute order irrelevant: <img src="i.png" alt="a"> becomes "<img alt=a
        // src=i.png>".
        std::sort(attributes.begin(), attributes.end());
        std::string token = (closing ? "</" : "<") + lower(html.substr(p, nameEnd - p));
        for (const std::string& attribute : attributes)
            token += " " + attribute;
        flushText();
        out.push_back(token + ">");
        // This skips the '>'. When a tag is never closed, q is the end of the input and the loop
        // stops.
        i = q + 1;
    }
    flushText();
    return out;
}

// A null result from GetHTMLFromMarkdownString becomes an empty string.
std::string render(const std::string& markdown) {
    codectest::Allocated html(GetHTMLFromMarkdownString(markdown.c_str()));
    return html ? std::string(html.get()) : std::string();
}

struct Document {
    const char* name;
    // When set, the text is streamed with each failed expectation.
    const char* knownDifference; // null when the rendering must match
};

// GoogleTest prints the parameter through this overload, showing the document's name instead of
// its raw bytes.
void PrintTo(const Document& d, std::ostream* os) {
    *os << d.name;
}

class MarkdownConformance : public testing::TestWithParam<Document> {};

TEST_P(MarkdownConformance, MatchesReference) {
    if (!fs::is_directory(kSuite))
        GTEST_SKIP() << "conformance data not found at " << kSuite;
    const Document& doc = GetParam();
    std::vector<std::string> expected = tokens(readFile(kSuite / (std::string(doc.name) + ".html")));
    std::vector<std::string> actual = tokens(render(readFile(kSuite / (std::string(doc.name) + ".text"))));
    // This keeps an empty or missing reference file from passing against an empty rendering.
    ASSERT_FALSE(expected.empty());
    if (!doc.knownDifference) {
        EXPECT_EQ(actual, expected);
        return;
    }
    // The known difference is one paragraph wrapped around a block; everything else must match.
    auto withoutParagraphs = [](std::vector<std::string> t) {
        t.erase(std::remove_if(t.begin(), t.end(), [](const std::string& s) { return s == "<p>" || s == "</p>"; }),
                t.end());
        return t;
    };
    EXPECT_EQ(actual.size(), expected.size() + 2) << doc.knownDifference;
    EXPECT_EQ(withoutParagraphs(actual), withoutParagraphs(expected)) << doc.knownDifference;
}

INSTANTIATE_TEST_SUITE_P(
    MarkdownTest103, MarkdownConformance,
    testing::Values(
        Document{"Amps and angle encoding", nullptr}, Document{"Auto links", nullptr},
        Document{"Backslash escapes", nullptr}, Document{"Blockquotes with code blocks", nullptr},
        Document{"Code Blocks", nullptr}, Document{"Code Spans", nullptr},
        Document{"Hard-wrapped paragraphs with list-like lines", nullptr}, Document{"Horizontal rules", nullptr},
        Document{"Inline HTML (Advanced)",
                 "Discount counts the self-closing <div style=\">\"/> as an opening <div>, so the nested block "
                 "never closes and is rendered as a paragraph around the raw HTML"},
        Document{"Inline HTML (Simple)", nullptr}, Document{"Inline HTML comments", nullptr},
        Document{"Links, inline style", nullptr}, Document{"Links, reference style", nullptr},
        Document{"Links, shortcut references", nullptr}, Document{"Literal quotes in titles", nullptr},
        Document{"Markdown Documentation - Basics", nullptr}, Document{"Markdown Documentation - Syntax", nullptr},
        Document{"Nested blockquotes", nullptr}, Document{"Ordered and unordered lists", nullptr},
        Document{"Strong and em together", nullptr}, Document{"Tabs", nullptr}, Document{"Tidyness", nullptr}),
    [](const testing::TestParamInfo<Document>& info) {
        // Test names keep only letters and digits, so "Links, inline style" becomes
        // "Linksinlinestyle".
        std::string name;
        for (char c : std::string(info.param.name))
            if (std::isalnum((unsigned char)c))
                name += c;
        return name;
    });

} // namespace
