// The exports' frame: null stops, empty results, allocated blocks, masks and the client record key.
#include "CodecTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <malloc.h>

using namespace codectest;

// Each call here has a null stop argument and must return before writing, so the marker byte stays
// in place.
TEST(ExportFrame, NullResultBufferOrStopArgumentTouchesNothing) {
    ResultBuffer b;
    // A null password stops the call, while a null title counts as empty text, as
    // MissingTextsCountAsEmpty shows.
    GetTitleEx("title", nullptr, b.data);
    GetUrlEx("http://host/", nullptr, b.data);
    EncodeRecordTitle(nullptr, "pw", 1, b.data);
    EncodeRecordTitle("field", nullptr, 1, b.data);
    CreatePasswordMask(nullptr, b.data);
    // A null text stops GetBase64Uuid, while an empty text writes an empty result.
    GetBase64Uuid(nullptr, b.data);
    EXPECT_TRUE(b.untouched());

    // Null result buffers: none of these may crash.
    GetBase64Uuid("abc", nullptr);
    CreatePasswordMask("pw", nullptr);
    GetRecordMd5("a", "b", "c", nullptr);
    CreateClientRecordKeyMask(nullptr);
    GetClientRecordKeyFromMask("x", nullptr);
    GetTitleFromDoc("x", nullptr);
    GetTitleEx("x", "pw", nullptr);
    GetUrlEx("x", "pw", nullptr);
    EncodeRecordTitle("x", "pw", 1, nullptr);
    GetMachineId(nullptr);
    CreateBase64Uuid(nullptr);
    ReleaseStringBuffer(nullptr);
}

TEST(ExportFrame, MissingTextsCountAsEmpty) {
    ResultBuffer a, b;
    // Null texts give the same 22-character fingerprint as three empty strings.
    GetRecordMd5(nullptr, nullptr, nullptr, a.data);
    GetRecordMd5("", "", "", b.data);
    EXPECT_EQ(a.text(), b.text());
    EXPECT_EQ(a.text().size(), 22u);

    ResultBuffer title, url;
    // A null title or URL with a valid password writes an empty string instead of leaving the
    // buffer untouched.
    GetTitleEx(nullptr, "pw", title.data);
    GetUrlEx(nullptr, "pw", url.data);
    EXPECT_EQ(title.text(), "");
    EXPECT_EQ(url.text(), "");
}

TEST(ExportFrame, AllocatedBlockIsTextPlusOneNul) {
    Allocated html(GetHTMLFromMarkdownString("# Hello"));
    ASSERT_TRUE(html);
    // The block must hold at least the text and its terminating NUL. malloc_usable_size, a glibc
    // call, reports the real allocation size, which can exceed the request.
    const size_t n = std::strlen(html.get());
    EXPECT_GT(n, 0u);
    EXPECT_GE(malloc_usable_size(html.get()), n + 1);

    // An empty password returns a copy of the input in a block that the Allocated deleter
    // releases.
    Allocated copy(EncodeRecordContent("plain", "", 1, 1));
    ASSERT_TRUE(copy);
    EXPECT_STREQ(copy.get(), "plain");

    // Empty or null input yields no block at all, so callers must check for nullptr before
    // reading.
    EXPECT_EQ(GetHTMLFromMarkdownString(""), nullptr);
    EXPECT_EQ(GetHTMLFromMarkdownString(nullptr), nullptr);
    EXPECT_EQ(EncodeRecordContent("", "pw", 1, 1), nullptr);
    EXPECT_EQ(EncodeRecordContent(nullptr, "pw", 0, 0), nullptr);
}

// Each case holds a password, a mask and the expected result: 1 if the password is accepted, 0 if
// it is refused.
struct MaskCheckCase {
    const char* password;
    const char* mask;
    int32_t expected;
};

class MaskCheckOrder : public ::testing::TestWithParam<MaskCheckCase> {};

TEST_P(MaskCheckOrder, ArgumentsAreTestedInOrder) {
    const auto c = GetParam();
    EXPECT_EQ(CheckPasswordWithMask(c.password, c.mask), c.expected);
}

// A null or empty mask accepts any password, before the password is looked at. Only then does an
// empty or null password refuse a 22-character mask. A mask of 21 or 23 characters is refused even
// with a password.
INSTANTIATE_TEST_SUITE_P(Codec, MaskCheckOrder, ::testing::Values(
    MaskCheckCase{nullptr, nullptr, 1}, MaskCheckCase{nullptr, "", 1}, MaskCheckCase{"any", "", 1},
    MaskCheckCase{"", "AAAAAAAAAAAAAAAAAAAAAA", 0}, MaskCheckCase{nullptr, "AAAAAAAAAAAAAAAAAAAAAA", 0},
    MaskCheckCase{"pw", "AAAAAAAAAAAAAAAAAAAAA", 0}, MaskCheckCase{"pw", "AAAAAAAAAAAAAAAAAAAAAAA", 0}));

TEST(PasswordMask, AcceptsItsPasswordOnly) {
    ResultBuffer first, second;
    CreatePasswordMask("Secret ключ", first.data);
    CreatePasswordMask("Secret ключ", second.data);
    ASSERT_EQ(first.text().size(), 22u);
    // Two masks of the same password differ yet both verify, and a change of case in the password
    // is refused.
    EXPECT_NE(first.text(), second.text()) << "each mask draws fresh random bytes";
    EXPECT_EQ(CheckPasswordWithMask("Secret ключ", first.data), 1);
    EXPECT_EQ(CheckPasswordWithMask("Secret ключ", second.data), 1);
    EXPECT_EQ(CheckPasswordWithMask("secret ключ", first.data), 0);

    // Masks one character short or one character long are refused.
    for (const std::string& bad : {first.text().substr(0, 21), first.text() + "A"})
        EXPECT_EQ(CheckPasswordWithMask("Secret ключ", bad.c_str()), 0) << bad;
    std::string altered = first.text();
    // '=' lies outside the base64url alphabet, so a mask holding it is refused.
    altered[10] = '=';
    EXPECT_EQ(CheckPasswordWithMask("Secret ключ", altered.c_str()), 0);

    ResultBuffer empty;
    CreatePasswordMask("", empty.data);
    // An empty password produces an empty mask instead of 22 characters.
    EXPECT_EQ(empty.text(), "");
}

TEST(ClientRecordKey, MaskUnwrapsToTheSameKeyEveryTime) {
    const std::string maskA = bufferResult(CreateClientRecordKeyMask);
    const std::string maskB = bufferResult(CreateClientRecordKeyMask);
    // 43 characters is the unpadded base64url form of 32 bytes.
    ASSERT_EQ(maskA.size(), 43u);
    ASSERT_EQ(maskB.size(), 43u);
    EXPECT_NE(maskA, maskB);

    ResultBuffer keyA1, keyA2, keyB;
    GetClientRecordKeyFromMask(maskA.c_str(), keyA1.data);
    GetClientRecordKeyFromMask(maskA.c_str(), keyA2.data);
    GetClientRecordKeyFromMask(maskB.c_str(), keyB.data);
    EXPECT_EQ(keyA1.text().size(), 43u);
    // The same mask unwraps to the same key each time, while different masks give different keys.
    // The key also differs from the mask text.
    EXPECT_EQ(keyA1.text(), keyA2.text());
    EXPECT_NE(keyA1.text(), keyB.text());
    EXPECT_NE(keyA1.text(), maskA);

    // Empty masks, 42- and 44-character masks, and the null mask below all write an empty key.
    for (const std::string& bad : {std::string(), maskA.substr(0, 42), maskA + "A"}) {
        ResultBuffer out;
        GetClientRecordKeyFromMask(bad.c_str(), out.data);
        EXPECT_EQ(out.text(), "") << bad.size();
    }
    ResultBuffer out;
    GetClientRecordKeyFromMask(nullptr, out.data);
    EXPECT_EQ(out.text(), "");
}
