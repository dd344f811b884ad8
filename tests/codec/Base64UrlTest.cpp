// Base64url and hexadecimal text.
#include "Base64Url.h"

#include <gtest/gtest.h>

using namespace mrencrypt;

// One case holds raw bytes and their expected unpadded base64url text, and the test checks the
// conversion in both directions.
struct EncodeCase {
    std::string bytes;
    std::string text;
};

class Base64UrlEncoding : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Base64UrlEncoding, EncodesUnpaddedAndDecodesBack) {
    const auto& c = GetParam();
    EXPECT_EQ(Base64UrlEncode(c.bytes), c.text);
    EXPECT_EQ(Base64UrlDecode(c.text.c_str()), c.bytes);
}

// Lengths follow ceil(8n/6) with no '=' padding: 1 byte gives 2 characters, 16 bytes give 22 and
// 32 bytes give 43. The three high bytes come out only as '-' and '_', the URL-safe characters.
INSTANTIATE_TEST_SUITE_P(Codec, Base64UrlEncoding, ::testing::Values(
    EncodeCase{"", ""}, EncodeCase{"f", "Zg"}, EncodeCase{"fo", "Zm8"}, EncodeCase{"foo", "Zm9v"},
    EncodeCase{"foob", "Zm9vYg"}, EncodeCase{std::string("\xfb\xff\xfe", 3), "-__-"},
    EncodeCase{std::string(16, '\x01'), "AQEBAQEBAQEBAQEBAQEBAQ"},
    EncodeCase{std::string(32, '\xee'), "7u7u7u7u7u7u7u7u7u7u7u7u7u7u7u7u7u7u7u7u7u4"}));

struct DecodeStopCase {
    const char* text;
    std::string bytes;
};

class Base64UrlDecodeStops : public ::testing::TestWithParam<DecodeStopCase> {};

// Decoding keeps the bytes already completed when it meets a character outside the alphabet.
TEST_P(Base64UrlDecodeStops, StopsAtTheFirstCharacterOutsideTheAlphabet) {
    EXPECT_EQ(Base64UrlDecode(GetParam().text), GetParam().bytes);
}

// A null pointer and a leading '=' give nothing. '+' and '/' belong to the other alphabet and stop
// decoding, as a space, a newline or a non-ASCII byte does. A lone character holds only 6 bits,
// too few for a byte, and "Zh" still gives "f" because the leftover low bits are dropped.
INSTANTIATE_TEST_SUITE_P(Codec, Base64UrlDecodeStops, ::testing::Values(
    DecodeStopCase{nullptr, ""}, DecodeStopCase{"Zg==", "f"}, DecodeStopCase{"Zm9v+Zm9v", "foo"},
    DecodeStopCase{"Zm9v/A", "foo"}, DecodeStopCase{"Zm9v Zm9v", "foo"}, DecodeStopCase{"Zm9v\nZm9v", "foo"},
    DecodeStopCase{"=Zm9v", ""}, DecodeStopCase{"Z", ""}, DecodeStopCase{"Zh", "f"},
    DecodeStopCase{"Zm9v\xC3\xA4Zm9v", "foo"}));

struct HexCase {
    const char* text;
    bool ok;
    std::string bytes;
};

class HexDecoding : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexDecoding, AcceptsUppercasePairsOnly) {
    Bytes out;
    EXPECT_EQ(HexDecode(GetParam().text, out), GetParam().ok);
    if (GetParam().ok) {
        EXPECT_EQ(out, GetParam().bytes);
    }
}

// Only even-length strings of 0-9 and A-F succeed. Lowercase, odd length, other letters and null
// return false, and the output is not checked then.
INSTANTIATE_TEST_SUITE_P(Codec, HexDecoding, ::testing::Values(
    HexCase{"", true, ""}, HexCase{"00FF7A", true, std::string("\x00\xff\x7a", 3)},
    HexCase{"0123456789ABCDEF", true, "\x01\x23\x45\x67\x89\xAB\xCD\xEF"}, HexCase{"ab", false, ""},
    HexCase{"ABC", false, ""}, HexCase{"G0", false, ""}, HexCase{nullptr, false, ""}));
