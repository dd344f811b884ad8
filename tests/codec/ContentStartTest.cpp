// The start of a record's content decoded without the rest: the same bytes as the whole decode, told whether
// they are all, and refused where the whole decode refuses the start.
#include "ContentCodec.h"

#include <gtest/gtest.h>

#include <string>

using namespace mrencrypt;

namespace {

constexpr const char* kPassword = "pässword";

// Text that compresses as notes do, with characters of two and three bytes.
std::string notes(size_t bytes) {
    std::string text;
    for (int i = 0; text.size() < bytes; ++i)
        text += "## Note " + std::to_string(i) + "\nSome *text* with ünïcödé — 漢字 " + std::to_string(i * 7919) +
                ".\n\n";
    text.resize(bytes);
    return text;
}

std::string encode(const std::string& text, bool compressed) {
    const MallocText stored = ContentCodec(text.c_str(), kPassword, true, compressed);
    return stored ? std::string(stored.get()) : std::string();
}

std::string decodeWhole(const std::string& stored, bool compressed) {
    const MallocText plain = ContentCodec(stored.c_str(), kPassword, false, compressed);
    return plain ? std::string(plain.get()) : std::string();
}

struct StartCase {
    size_t textBytes;
    size_t maxBytes;
};

class ContentStart : public ::testing::TestWithParam<StartCase> {};

} // namespace

TEST_P(ContentStart, IsTheWholeDecodesStartAndSaysWhetherItIsAll) {
    const StartCase c = GetParam();
    const std::string text = notes(c.textBytes);
    for (const bool compressed : {false, true}) {
        const std::string stored = encode(text, compressed);
        ASSERT_FALSE(stored.empty());
        bool whole = false;
        const std::string start = DecodeContentStart(stored, kPassword, compressed, c.maxBytes, whole);
        EXPECT_EQ(whole, text.size() <= c.maxBytes) << "compressed " << compressed;
        EXPECT_EQ(start, whole ? text : text.substr(0, c.maxBytes)) << "compressed " << compressed;
    }
}

// Around the pieces the decoder reads (48 KiB), the stream's output steps and the cipher's blocks.
INSTANTIATE_TEST_SUITE_P(Sizes, ContentStart,
                         ::testing::Values(StartCase{10, 100}, StartCase{1000, 999}, StartCase{1000, 1000},
                                           StartCase{300'000, 1}, StartCase{300'000, 49'152},
                                           StartCase{300'000, 131'073}, StartCase{2'000'000, 262'147}));

TEST(ContentStartBadInput, AStartThatCannotBeDecodedIsEmptyAndADamagedEndIsTheWholeDecodesOnly) {
    const std::string text = notes(400'000);
    for (const bool compressed : {false, true}) {
        const std::string stored = encode(text, compressed);
        bool whole = true;
        // A length the cipher never writes, and a frame whose header is damaged.
        EXPECT_EQ(DecodeContentStart(stored.substr(0, stored.size() - 3), kPassword, compressed, 1000, whole), "");
        std::string header = stored;
        header[0] = header[0] == 'A' ? 'B' : 'A';
        if (compressed) {
            EXPECT_EQ(DecodeContentStart(header, kPassword, compressed, 1000, whole), "");
        }
        // A block damaged near the end: the whole decode of a frame refuses it, the start is still the text's.
        std::string end = stored;
        end[end.size() - 40] = end[end.size() - 40] == 'A' ? 'B' : 'A';
        const std::string start = DecodeContentStart(end, kPassword, compressed, 1000, whole);
        EXPECT_EQ(start, text.substr(0, 1000));
        EXPECT_FALSE(whole);
        if (compressed) {
            EXPECT_EQ(decodeWhole(end, compressed), "");
        }
        // Characters outside the alphabet end the stored form, as they end the whole decode.
        EXPECT_EQ(DecodeContentStart(stored + "!junk", kPassword, compressed, 1000, whole), text.substr(0, 1000));
    }
}

TEST(ContentStartBadInput, AStoredNulEndsTheTextThereLikeTheWholeDecode) {
    // Only a stored form made elsewhere holds a NUL before its end: the encoder reads its input to the first.
    std::string text = notes(400'000);
    text[150'000] = '\0';
    const auto n = int32_t(text.size() + 1);
    const std::string frame = CompressText(text.c_str(), n);
    const MallocText plainStored = EncryptToBase64Url(text.c_str(), n, kPassword);
    const MallocText frameStored = EncryptToBase64Url(frame.data(), int32_t(frame.size()), kPassword);
    for (const bool compressed : {false, true}) {
        const std::string stored = compressed ? frameStored.get() : plainStored.get();
        bool whole = false;
        const std::string start = DecodeContentStart(stored, kPassword, compressed, 200'000, whole);
        EXPECT_EQ(start, text.substr(0, 150'000)) << "compressed " << compressed;
        EXPECT_EQ(start, decodeWhole(stored, compressed));
        EXPECT_TRUE(whole);
    }
}
