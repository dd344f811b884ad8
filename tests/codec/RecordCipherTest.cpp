// The record cipher's block rules and the random source.
#include "PasswordMasks.h"
#include "RecordCipher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace mrencrypt;

namespace {

using Block = std::vector<uint8_t>;

// The output buffer allows 20 bytes beyond the input, which is the most the length cases need: 1
// byte encrypts to 20. The length starts at -1 so that a value never written shows up.
Block encrypt(const Block& plain, const char* password, KeyType type = KeyType::Content) {
    Block out(plain.size() + 20, 0);
    int32_t length = -1;
    EXPECT_TRUE(RecordCipher(plain.data(), int32_t(plain.size()), out.data(), &length, password, true, type));
    out.resize(size_t(length));
    return out;
}

// On failure the plain buffer is emptied, so callers can compare sizes without checking the result
// first.
bool decrypt(const Block& block, const char* password, Block& plain, KeyType type = KeyType::Content) {
    plain.assign(block.size() + 20, 0);
    int32_t length = -1;
    const bool ok = RecordCipher(block.data(), int32_t(block.size()), plain.data(), &length, password, false, type);
    plain.resize(ok ? size_t(length) : 0);
    return ok;
}

// Reads the last four bytes as an int32 in host byte order. memcpy avoids an unaligned load.
int32_t trailer(const Block& block) {
    int32_t v;
    std::memcpy(&v, block.data() + block.size() - 4, 4);
    return v;
}

} // namespace

struct BlockCase {
    int plainLen;
    int blockLen;
    // A value of -1 means the block has no trailer to check.
    int trailer;
};

class RecordCipherLength : public ::testing::TestWithParam<BlockCase> {};

TEST_P(RecordCipherLength, BlockLengthAndTrailerRoundTrip) {
    const auto c = GetParam();
    const Block plain(size_t(c.plainLen), 'x');
    const Block block = encrypt(plain, "pw");
    EXPECT_EQ(int(block.size()), c.blockLen);
    if (c.trailer >= 0) {
        EXPECT_EQ(trailer(block), c.trailer);
    }
    Block back;
    ASSERT_TRUE(decrypt(block, "pw", back));
    EXPECT_EQ(back, plain);
}

// A length that is not a multiple of 16 is padded up to the next multiple and followed by a 4-byte
// trailer holding the plain length: 17 gives 32 + 4 = 36, and 1000 gives 1008 + 4 = 1012.
// Multiples of 16 encrypt to the same length with no trailer.
INSTANTIATE_TEST_SUITE_P(Codec, RecordCipherLength, ::testing::Values(
    BlockCase{1, 20, 1}, BlockCase{15, 20, 15}, BlockCase{16, 16, -1}, BlockCase{17, 36, 17},
    BlockCase{32, 32, -1}, BlockCase{1000, 1012, 1000}));

struct DecryptCase {
    int blockLen;
    int32_t trailer; // written into the last 4 bytes when the length is 16k + 4
    bool ok;
    int plainLen;
};

class RecordCipherDecrypt : public ::testing::TestWithParam<DecryptCase> {};

TEST_P(RecordCipherDecrypt, AcceptsOnlyWholeBlocksAndPositiveTrailers) {
    const auto c = GetParam();
    Block block(size_t(c.blockLen), 0x5a);
    // Only lengths of the form 16k + 4 carry a trailer. Length 4 has no body to hold one and is
    // left as filler.
    if (c.blockLen % 16 == 4 && c.blockLen > 4)
        std::memcpy(block.data() + c.blockLen - 4, &c.trailer, 4);
    Block plain;
    EXPECT_EQ(decrypt(block, "pw", plain), c.ok);
    if (c.ok) {
        EXPECT_EQ(int(plain.size()), c.plainLen);
    }
}

// Whole blocks decrypt to their full length. A trailer of zero or less is rejected, and a trailer
// larger than the body, such as 99 on 16 bytes, yields the 16 body bytes.
INSTANTIATE_TEST_SUITE_P(Codec, RecordCipherDecrypt, ::testing::Values(
    DecryptCase{4, 0, false, 0}, DecryptCase{15, 0, false, 0}, DecryptCase{17, 0, false, 0},
    DecryptCase{31, 0, false, 0}, DecryptCase{16, 0, true, 16}, DecryptCase{20, 7, true, 7},
    DecryptCase{20, 0, false, 0}, DecryptCase{20, -3, false, 0}, DecryptCase{20, 99, true, 16},
    DecryptCase{36, 17, true, 17}));

TEST(RecordCipher, KeyTypeAndPasswordSelectTheBlock) {
    const Block plain(24, 'p');
    // Encryption is deterministic for one password and key type, so equal inputs give equal
    // blocks.
    EXPECT_EQ(encrypt(plain, "pw"), encrypt(plain, "pw"));
    EXPECT_NE(encrypt(plain, "pw", KeyType::Mask), encrypt(plain, "pw", KeyType::Content));
    EXPECT_NE(encrypt(plain, "pw"), encrypt(plain, "pw2"));

    Block other;
    // A wrong password is not detected; decryption succeeds and only the bytes differ.
    ASSERT_TRUE(decrypt(encrypt(plain, "pw"), "wrong", other));
    EXPECT_EQ(other.size(), plain.size()) << "the trailer is in clear";
    EXPECT_NE(other, plain);
}

TEST(RecordCipher, EmptyPasswordCopiesBothWays) {
    const Block plain{'a', 'b', 'c'};
    // A null and an empty password both copy the input unchanged in either direction, and the
    // length equals the input's.
    for (const char* password : {static_cast<const char*>(nullptr), ""}) {
        for (const bool enc : {true, false}) {
            Block out(8, 0);
            int32_t length = -1;
            ASSERT_TRUE(RecordCipher(plain.data(), 3, out.data(), &length, password, enc, KeyType::Content));
            EXPECT_EQ(length, 3);
            EXPECT_EQ(Block(out.begin(), out.begin() + 3), plain);
        }
    }
}

TEST(RecordCipher, MissingArgumentsFailAndLeaveTheLengthAlone) {
    uint8_t in[16] = {}, out[40] = {};
    int32_t length = 77;
    // Each call fails on a zero or negative length or a null pointer, and a failed call never
    // writes the length, which stays 77.
    EXPECT_FALSE(RecordCipher(in, 0, out, &length, "pw", true, KeyType::Content));
    EXPECT_FALSE(RecordCipher(nullptr, 16, out, &length, "pw", true, KeyType::Content));
    EXPECT_FALSE(RecordCipher(in, 16, nullptr, &length, "pw", true, KeyType::Content));
    EXPECT_EQ(length, 77);
    EXPECT_FALSE(RecordCipher(in, 16, out, nullptr, "pw", true, KeyType::Content));
    EXPECT_FALSE(RecordCipher(in, -16, out, &length, "pw", false, KeyType::Content));
    EXPECT_FALSE(ScrambleDigest(nullptr));
}

// SetUp forces the random source to fail, and TearDown restores it so that later tests use the
// real source.
class RandomFailure : public ::testing::Test {
protected:
    void SetUp() override { SetRandomFailureForTesting(true); }
    void TearDown() override { SetRandomFailureForTesting(false); }
};

TEST_F(RandomFailure, NoMaskOrKeyIsMadeFromUnseededBytes) {
    uint8_t buffer[32] = {1, 2, 3};
    // With the failure forced, the draw reports false and leaves the buffer untouched, and both
    // mask makers return an empty string instead of a mask.
    EXPECT_FALSE(RandomBytes(buffer, sizeof buffer));
    EXPECT_EQ(buffer[0], 1) << "a failed draw leaves the buffer as it was";
    EXPECT_EQ(MakePasswordMask("pw"), "");
    PassphraseBody body;
    EXPECT_EQ(MakeClientRecordKeyMask(body.text), "");
}

TEST(RandomSource, DrawsDifferentBytes) {
    uint8_t a[32] = {}, b[32] = {}, zero[32] = {};
    ASSERT_TRUE(RandomBytes(a, sizeof a));
    ASSERT_TRUE(RandomBytes(b, sizeof b));
    // Two successive 32-byte draws must differ from each other and from a zeroed buffer.
    EXPECT_NE(std::memcmp(a, b, 32), 0);
    EXPECT_NE(std::memcmp(a, zero, 32), 0);
}
