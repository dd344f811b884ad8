// Identifiers, fingerprints and the machine identifier.
#include "CodecTestSupport.h"

#include <gtest/gtest.h>

using namespace codectest;

namespace {

// Returns what GetBase64Uuid writes for the text: a 22-character digest, or an empty string for
// empty text.
std::string uuidOf(const char* text) {
    ResultBuffer b;
    GetBase64Uuid(text, b.data);
    return b.text();
}

std::string fingerprint(const char* doc, const char* account, const char* password) {
    ResultBuffer b;
    GetRecordMd5(doc, account, password, b.data);
    return b.text();
}

} // namespace

// The digest of "abc" is pinned to a fixed value, while empty text gives an empty result instead
// of a digest.
TEST(Identifiers, DigestOfAText) {
    EXPECT_EQ(uuidOf("abc"), "kAFQmDzST7DWlj99KOF_cg");
    EXPECT_EQ(uuidOf(""), "");
}

TEST(Identifiers, FreshIdentifiersDiffer) {
    const std::string a = bufferResult(CreateBase64Uuid);
    const std::string b = bufferResult(CreateBase64Uuid);
    EXPECT_EQ(a.size(), 22u);
    EXPECT_EQ(b.size(), 22u);
    EXPECT_NE(a, b);
}

TEST(Identifiers, FingerprintIsTheDigestOfThreeDigests) {
    const std::string empty = fingerprint("", "", "");
    // Pins the fingerprint of three empty fields to the digest of the concatenated digests of "0",
    // "2" and "3". Swapping account and password changes the result, while repeating a call does
    // not.
    EXPECT_EQ(empty, uuidOf((uuidOf("0") + uuidOf("2") + uuidOf("3")).c_str()));
    EXPECT_NE(fingerprint("doc", "alice", "s3cret"), fingerprint("doc", "s3cret", "alice"));
    EXPECT_EQ(fingerprint("doc", "alice", "s3cret"), fingerprint("doc", "alice", "s3cret"));
}

TEST(Identifiers, MachineIdIsStable) {
    const std::string first = bufferResult(GetMachineId);
    EXPECT_EQ(first.size(), 22u);
    // Two calls in one process give the same 22 characters.
    EXPECT_EQ(bufferResult(GetMachineId), first);
}
