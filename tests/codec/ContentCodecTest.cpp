// Record content through the export: round trips, fixed lengths, determinism and the empty results.
#include "CodecTestSupport.h"

#include <gtest/gtest.h>

using namespace codectest;

namespace {

// Repeats a markdown paragraph with two- and three-byte characters until it reaches at least
// `bytes` bytes, then cuts it to exactly that size. The cut may split a character, and the round
// trip still has to hold byte for byte.
std::string sampleMarkdown(size_t bytes) {
    std::string text;
    for (int i = 0; text.size() < bytes; ++i)
        text += "## Note " + std::to_string(i) + "\nSome *text* with a [link](https://example.org/" +
                std::to_string(i) + ") and ünïcödé — 漢字.\n\n";
    text.resize(bytes);
    return text;
}

} // namespace

struct RoundTripCase {
    std::string text;
    const char* password;
};

class ContentRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// For each compression setting, the encoded text must use only the base64url alphabet, differ from
// the input, come out the same when encoded a second time and decode back to the input.
TEST_P(ContentRoundTrip, DecodesToTheSameTextWithAndWithoutCompression) {
    const auto& c = GetParam();
    for (const bool compress : {false, true}) {
        const std::string encoded = encodeContent(c.text, c.password, true, compress);
        ASSERT_FALSE(encoded.empty());
        EXPECT_EQ(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
        EXPECT_NE(encoded, c.text);
        EXPECT_EQ(encodeContent(c.text, c.password, true, compress), encoded) << "encoding is deterministic";
        EXPECT_EQ(encodeContent(encoded, c.password, false, compress), c.text);
    }
}

// "fifteen bytes!!" plus its NUL fills one 16-byte block exactly, while the 16-byte case spills
// into a second block. The two large inputs exceed 64 KiB.
INSTANTIATE_TEST_SUITE_P(Codec, ContentRoundTrip, ::testing::Values(
    RoundTripCase{"a", "p"}, RoundTripCase{"abc", "password"}, RoundTripCase{"fifteen bytes!!", "pw"},
    RoundTripCase{"sixteen bytes!!!", "pw"}, RoundTripCase{"Grüße, 世界 🌍\r\nline two", "пароль 密码"},
    RoundTripCase{sampleMarkdown(100000), "k"}, RoundTripCase{std::string(70000, 'x'), "pw"}));

TEST(ContentCodec, EncodedLengthsFollowTheBlockRules) {
    // 'abc' + NUL = 4 bytes -> 16 + 4-byte trailer = 20 bytes -> 27 characters.
    EXPECT_EQ(encodeContent("abc", "pw", true, false).size(), 27u);
    // 15 bytes + NUL = 16 bytes: no padding, no trailer -> 22 characters.
    EXPECT_EQ(encodeContent("fifteen bytes!!", "pw", true, false).size(), 22u);
}

// With an empty or null password the input comes back unchanged in a new block, for all four flag
// combinations. The null case keeps the Allocated block so the test can require a non-null result,
// not just empty text.
TEST(ContentCodec, EmptyPasswordReturnsDataForEveryFlag) {
    for (const int encrypt : {0, 1})
        for (const int compress : {0, 1}) {
            EXPECT_EQ(encodeContent("as it is", "", encrypt, compress), "as it is");
            Allocated copy(EncodeRecordContent("as it is", nullptr, encrypt, compress));
            ASSERT_TRUE(copy);
            EXPECT_STREQ(copy.get(), "as it is");
        }
}

// Each bad input decodes to an empty string instead of an error value.
TEST(ContentCodec, BadInputsDecodeToEmpty) {
    const std::string plain = encodeContent("not compressed", "pw", true, false);
    // Text encoded without compression is refused when decoded as compressed.
    EXPECT_EQ(encodeContent(plain, "pw", false, true), "") << "the compressed flag must match";
    EXPECT_EQ(encodeContent("=abc", "pw", false, false), "") << "first character outside the alphabet";
    // "AAAA" decodes to three bytes, fewer than one 16-byte cipher block.
    EXPECT_EQ(encodeContent("AAAA", "pw", false, false), "") << "3 bytes are no cipher block";
}

// Without compression a wrong password yields different bytes and no error. With compression those
// bytes form no valid frame, so the result is empty.
TEST(ContentCodec, WrongPasswordGivesOtherTextNotAnError) {
    const std::string encoded = encodeContent("the secret text of a record", "right", true, false);
    EXPECT_NE(encodeContent(encoded, "wrong", false, false), "the secret text of a record");
    const std::string compressed = encodeContent("the secret text of a record", "right", true, true);
    EXPECT_EQ(encodeContent(compressed, "wrong", false, true), "");
}

// 0x101 and 0x201 have low byte 1 and act as true. 0x100 has low byte 0, so that call decodes.
TEST(ContentCodec, OnlyTheLowByteOfAFlagCounts) {
    const std::string encoded = encodeContent("flags", "pw", true, true);
    Allocated viaHighBits(EncodeRecordContent("flags", "pw", 0x101, 0x201));
    ASSERT_TRUE(viaHighBits);
    EXPECT_EQ(std::string(viaHighBits.get()), encoded);
    Allocated decodedWithHighBitsOnly(EncodeRecordContent(encoded.c_str(), "pw", 0x100, 0x201));
    ASSERT_TRUE(decodedWithHighBitsOnly);
    EXPECT_STREQ(decodedWithHighBitsOnly.get(), "flags");
}
