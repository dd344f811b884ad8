// Title extraction, the title codec and the two search keys, through the exports.
#include "CodecTestSupport.h"

#include <gtest/gtest.h>

using namespace codectest;

namespace {

std::string title(const std::string& doc) {
    ResultBuffer b;
    GetTitleFromDoc(doc.c_str(), b.data);
    return b.text();
}

// fn is GetTitleEx or GetUrlEx, called with the password "key" and writing into the result buffer.
std::string searchKey(void (*fn)(const char*, const char*, char*), const std::string& text) {
    ResultBuffer b;
    fn(text.c_str(), "key", b.data);
    return b.text();
}

} // namespace

struct TitleCase {
    std::string doc;
    std::string expected;
};

class TitleExtraction : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleExtraction, TakesTheFirstLine) {
    EXPECT_EQ(title(GetParam().doc), GetParam().expected);
}

const std::string k200Letters(200, 'a');

// Empty, blank or heading-mark-only documents give "", while documents made only of line ends give
// "Title". Heading marks and outer white space are stripped and inner runs become single spaces
// ("### A\tB  " gives "A B"), but only on the first line. The title stops at "\n" or "\r\n" and is
// cut to 120 bytes without splitting a multibyte sequence: 119 x plus a three-byte sequence keeps
// 119 bytes, while 117 x keeps all 120. A comma cuts the title only past that limit.
INSTANTIATE_TEST_SUITE_P(Codec, TitleExtraction, ::testing::Values(
    TitleCase{"", ""}, TitleCase{"   ", ""}, TitleCase{"\t\t", ""}, TitleCase{"#", ""}, TitleCase{"## ", ""},
    TitleCase{"\n", "Title"}, TitleCase{"\n\n   \n", "Title"},
    TitleCase{"# Heading\nbody", "Heading"}, TitleCase{"### A\tB  \nx", "A B"},
    TitleCase{"\n# Heading", "# Heading"}, TitleCase{"\n   abc", "   abc"},
    TitleCase{"abc", "abc"}, TitleCase{"first, second", "first, second"},
    TitleCase{std::string(30, 'b') + "," + std::string(169, 'c'), std::string(30, 'b')},
    TitleCase{k200Letters, std::string(120, 'a')},
    TitleCase{std::string(119, 'x') + "\xE2\x82\xAC" + "tail", std::string(119, 'x')},
    TitleCase{std::string(118, 'x') + "\xE2\x82\xAC" + "tail", std::string(118, 'x')},
    TitleCase{std::string(117, 'x') + "\xE2\x82\xAC" + "tail", std::string(117, 'x') + "\xE2\x82\xAC"},
    TitleCase{"a\r\nb", "a"}, TitleCase{"\r\nb\r\n", "b"},
    TitleCase{"## Grüße aus Köln\nText", "Grüße aus Köln"}));

TEST(TitleCodec, EncodesToUppercaseHexAndBack) {
    // Each byte becomes two uppercase hex digits, so the 6-byte "Héllo" encodes to 12 characters.
    // Decoding with another password yields at most the 6 original bytes.
    const std::string encoded = titleCodec("Héllo", "key", true);
    EXPECT_EQ(encoded.size(), 12u);
    EXPECT_EQ(encoded.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(titleCodec(encoded, "key", false), "Héllo");
    EXPECT_EQ(titleCodec(encoded, "other", false).size() <= 6, true);
    EXPECT_NE(titleCodec("Héllo", "", true), "Héllo") << "the empty password still has a key byte";
}

struct TitleCodecLengthCase {
    size_t fieldBytes;
    size_t encodedBytes;
};

class TitleCodecLength : public ::testing::TestWithParam<TitleCodecLengthCase> {};

TEST_P(TitleCodecLength, EncodesOnlyFieldsUnder1000Bytes) {
    const std::string field(GetParam().fieldBytes, 'f');
    const std::string encoded = titleCodec(field, "key", true);
    EXPECT_EQ(encoded.size(), GetParam().encodedBytes);
    EXPECT_EQ(titleCodec(encoded, "key", false), field);
}

// The longest results: a 999-byte field encodes to 1998 bytes, far past a 513-byte buffer; the caller sizes
// its buffer from the input.
INSTANTIATE_TEST_SUITE_P(Codec, TitleCodecLength, ::testing::Values(
    TitleCodecLengthCase{0, 0}, TitleCodecLengthCase{1, 2}, TitleCodecLengthCase{256, 512},
    TitleCodecLengthCase{300, 600}, TitleCodecLengthCase{999, 1998}, TitleCodecLengthCase{1000, 1000},
    TitleCodecLengthCase{1500, 1500}));

TEST(TitleCodec, DecodingLeavesNonHexUnchanged) {
    // Lowercase hex, odd lengths, non-hex text and text of 1000 or more bytes decode to
    // themselves.
    for (const std::string& text : {std::string("0a0b"), std::string("ABC"), std::string("hello"),
                                    std::string(2048, 'A')})
        EXPECT_EQ(titleCodec(text, "key", false), text);
}

struct SearchKeyCase {
    bool url;
    std::string input;
    std::string keyOf; // the text whose encoding the key must be
};

class SearchKeys : public ::testing::TestWithParam<SearchKeyCase> {};

TEST_P(SearchKeys, EncodeTheCutLowerCasedText) {
    const auto& c = GetParam();
    EXPECT_EQ(searchKey(c.url ? GetUrlEx : GetTitleEx, c.input), titleCodec(c.keyOf, "key", true));
}

// Title keys are trimmed and lowercased in ASCII only; a leading non-ASCII capital stays as it is.
// A title key stops at '/' or after 128 bytes. URL keys drop the scheme and keep the lowercased
// host up to the first '/'.
INSTANTIATE_TEST_SUITE_P(Codec, SearchKeys, ::testing::Values(
    SearchKeyCase{false, "  Hello World  ", "hello world"},
    SearchKeyCase{false, std::string(100, 'T') + "/" + std::string(99, 'u'), std::string(100, 't')},
    SearchKeyCase{false, std::string(200, 'T'), std::string(128, 't')},
    SearchKeyCase{false, "\xC3\x84rger", "\xC3\x84rger"},
    SearchKeyCase{false, "", ""},
    SearchKeyCase{true, "abc://HostPart/a/b", "hostpart"},
    SearchKeyCase{true, "HostPart/a", "hostpart"},
    SearchKeyCase{true, "HostPart", "hostpart"},
    SearchKeyCase{true, "HostPart:8080/a", "80"},
    SearchKeyCase{true, "https://Example.COM", "example.com"},
    SearchKeyCase{true, "host:", ""},
    SearchKeyCase{true, "host:8", ""},
    SearchKeyCase{true, "   ", ""}));
