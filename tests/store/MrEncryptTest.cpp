// The codec binding: UTF-16 to UTF-8 and back around the library, result buffers of every size, and the
// argument rules the binding passes through unchanged.
#include "MrEncrypt.h"
#include "text/Utf8.h"

#include <gtest/gtest.h>

namespace {

// Wraps a single UTF-16 code unit in a string, so that unpaired surrogates, which a string literal
// cannot hold, can be fed to the converters.
QString lone(char16_t unit) {
    return QString(QChar(unit));
}

struct Utf8Case {
    QString text;
    QByteArray bytes;
};

// Prints the expected bytes as hex, so a failing case is named by its bytes rather than by text
// that may hold lone surrogates.
void PrintTo(const Utf8Case& c, std::ostream* os) {
    *os << c.bytes.toHex().constData();
}

class Utf8Encoding : public ::testing::TestWithParam<Utf8Case> {};

// A surrogate pair becomes one four-byte sequence. Each unpaired surrogate becomes the three-byte
// replacement EF BF BD. A low surrogate followed by a high one is a reversed pair, so it gives two
// replacements, not one character.
TEST_P(Utf8Encoding, EncodesPairsWholeAndLoneSurrogatesAsReplacement) {
    EXPECT_EQ(mirrel::toUtf8(GetParam().text), GetParam().bytes);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Text, Utf8Encoding, ::testing::Values(
    Utf8Case{QStringLiteral("é"), QByteArray("\xc3\xa9")},
    Utf8Case{QStringLiteral("😀"), QByteArray("\xf0\x9f\x98\x80")},
    Utf8Case{lone(0xd83d) + QStringLiteral("a"), QByteArray("\xef\xbf\xbd" "a")},
    Utf8Case{QStringLiteral("a") + lone(0xde00), QByteArray("a\xef\xbf\xbd")},
    Utf8Case{lone(0xde00) + lone(0xd83d), QByteArray("\xef\xbf\xbd\xef\xbf\xbd")}));
// clang-format on

TEST(Utf8Decoding, MalformedBytesBecomeReplacements) {
    // The literal is split because 'b' is a hex digit and would otherwise be read into the \xff
    // escape. 0xFF can never start a UTF-8 sequence, so it yields exactly one replacement.
    EXPECT_EQ(mirrel::fromUtf8(QByteArray("a\xff"
                                          "b")),
              QStringLiteral("a\uFFFDb"));
    // E4 BD begins a three-byte sequence that 'c' cuts short; the expected result has two
    // replacements, one for each byte of the cut-off sequence. The split keeps 'c' out of the hex
    // escape.
    EXPECT_EQ(mirrel::fromUtf8(QByteArray("\xe4\xbd"
                                          "c")),
              QStringLiteral("\uFFFD\uFFFDc"));
    // A well-formed four-byte sequence must decode back to the surrogate pair, not to
    // replacements.
    EXPECT_EQ(mirrel::fromUtf8(QByteArray("\xf0\x9f\x98\x80")), QStringLiteral("😀"));
}

struct RoundTripCase {
    QString text;
    QString back;
};

// Percent-encoding the UTF-8 keeps the printed name readable whatever the text holds, including
// NUL and lone surrogates.
void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << mirrel::toUtf8(c.text).toPercentEncoding().constData();
}

class ContentConversion : public ::testing::TestWithParam<RoundTripCase> {};

// With an empty password the library hands the text back unchanged, so only the binding's conversions act.
TEST_P(ContentConversion, ComesBackThroughTheLibrary) {
    const auto c = GetParam();
    // The third argument picks the direction (true encodes, false decodes), and the fourth picks
    // compression. The cases expect a lone surrogate to come back as U+FFFD, an embedded NUL to
    // cut the text at the NUL, and empty to stay empty.
    EXPECT_EQ(MrEncrypt::EncodeRecordContent(c.text, QString(), true, true), c.back);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Text, ContentConversion, ::testing::Values(
    RoundTripCase{QStringLiteral("plain"), QStringLiteral("plain")},
    RoundTripCase{QStringLiteral("Grüße, 你好 😀 𝄞"), QStringLiteral("Grüße, 你好 😀 𝄞")},
    RoundTripCase{QStringLiteral("a") + lone(0xd800) + QStringLiteral("b"), QStringLiteral("a\uFFFDb")},
    RoundTripCase{QStringLiteral("before") + QChar(u'\0') + QStringLiteral("after"), QStringLiteral("before")},
    RoundTripCase{QString(), QString()}));
// clang-format on

TEST(ContentCodec, EncodesAndDecodesNonAsciiTextUnderAPassword) {
    // The 500 'x' make the text long enough that a codec dropping or cutting data would show up.
    const QString text = QStringLiteral("# Überschrift 😀\n\nZeile mit 中文 und mehr Text. ") + QString(500, u'x');
    // Both compression settings must round-trip, and decoding must use the same flag that was used
    // to encode.
    for (const bool compressed : {false, true}) {
        const QString encoded = MrEncrypt::EncodeRecordContent(text, QStringLiteral("pässwort"), true, compressed);
        EXPECT_NE(encoded, text);
        EXPECT_EQ(MrEncrypt::EncodeRecordContent(encoded, QStringLiteral("pässwort"), false, compressed), text);
    }
}

struct TitleCase {
    QString field;
    // UTF-8 bytes of the encoded field.
    qsizetype encodedLength; // UTF-8 bytes of the encoded field
};

void PrintTo(const TitleCase& c, std::ostream* os) {
    *os << c.field.size() << " units";
}

class TitleCodecLength : public ::testing::TestWithParam<TitleCase> {};

// Encoded fields of more than 256 bytes exceed the usual 513-byte result buffer; under the sanitizer a
// buffer sized too small fails here.
TEST_P(TitleCodecLength, LongFieldsComeBackWhole) {
    const auto c = GetParam();
    // The encoded field is twice as long as the plain one in the ASCII cases. For example, 256 'a'
    // become 512 bytes, which fits the 513-byte buffer with one byte to spare, while 300 'b'
    // become 600 bytes, which do not fit.
    const QString encoded = MrEncrypt::EncodeRecordTitle(c.field, QStringLiteral("key"), true);
    EXPECT_EQ(mirrel::toUtf8(encoded).size(), c.encodedLength);
    EXPECT_EQ(MrEncrypt::EncodeRecordTitle(encoded, QStringLiteral("key"), false), c.field);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Fields, TitleCodecLength, ::testing::Values(
    TitleCase{QStringLiteral("t"), 2},
    TitleCase{QString(256, u'a'), 512},
    TitleCase{QString(300, u'b'), 600},
    TitleCase{QString(333, u'ä') + QStringLiteral("z"), 1334},
    TitleCase{QString(999, u'c'), 1998},
    TitleCase{QString(600, u'é'), 1200}));
// clang-format on

struct MaskCase {
    const char* name;
    QString password;
    // True checks against the mask of the fixed secret below, and false checks against an empty
    // mask.
    bool useMaskOfSecret;
    bool expected;
};

void PrintTo(const MaskCase& c, std::ostream* os) {
    *os << c.name;
}

class PasswordMaskCheck : public ::testing::TestWithParam<MaskCase> {};

TEST_P(PasswordMaskCheck, AcceptsOnlyTheMaskedPassword) {
    const auto c = GetParam();
    // The secret holds an accented letter and an emoji, so the "wrong" case differs from the right
    // one only by é against e.
    const QString mask = c.useMaskOfSecret ? MrEncrypt::CreatePasswordMask(QStringLiteral("sécret 😀")) : QString();
    // An empty mask accepts every password, including the empty one.
    EXPECT_EQ(MrEncrypt::CheckPasswordWithMask(c.password, mask), c.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Masks, PasswordMaskCheck, ::testing::Values(
    MaskCase{"right", QStringLiteral("sécret 😀"), true, true},
    MaskCase{"wrong", QStringLiteral("secret 😀"), true, false},
    MaskCase{"empty_password", QString(), true, false},
    MaskCase{"empty_mask_accepts_any", QStringLiteral("anything"), false, true},
    MaskCase{"empty_mask_accepts_empty", QString(), false, true}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(PasswordMask, OfTheEmptyPasswordIsEmpty) {
    EXPECT_EQ(MrEncrypt::CreatePasswordMask(QString()), QString());
    // A non-empty password gives a 22-character mask.
    EXPECT_EQ(MrEncrypt::CreatePasswordMask(QStringLiteral("p")).size(), 22);
}

TEST(ClientRecordKey, ComesOnlyFromAMask) {
    const QString mask = MrEncrypt::CreateClientRecordKeyMask();
    // The mask and the key recovered from it are both 43 characters long, and text that is not a
    // mask gives an empty key.
    EXPECT_EQ(mask.size(), 43);
    EXPECT_EQ(MrEncrypt::GetClientRecordKeyFromMask(mask).size(), 43);
    EXPECT_EQ(MrEncrypt::GetClientRecordKeyFromMask(QStringLiteral("not a mask")), QString());
}

TEST(Markdown, RendersNonAsciiAndGivesNothingForNothing) {
    EXPECT_EQ(MrEncrypt::GetHTMLFromMarkdownString(QString()), QString());
    // The rendered HTML must carry the non-ASCII and supplementary characters unescaped as literal
    // text.
    EXPECT_TRUE(
        MrEncrypt::GetHTMLFromMarkdownString(QStringLiteral("Grüße 😀 𝄞")).contains(QStringLiteral("Grüße 😀 𝄞")));
}

TEST(Title, ShortFirstLineOutsideTheBasicPlaneComesBackWhole) {
    // The title is the first line up to the newline, with both supplementary-plane characters kept
    // as whole surrogate pairs.
    EXPECT_EQ(MrEncrypt::GetTitleFromDoc(QStringLiteral("𝄞 Noten 😀\nrest")), QStringLiteral("𝄞 Noten 😀"));
}

TEST(Identifiers, AreFreshOrStable) {
    const QString a = MrEncrypt::CreateUuidBase64();
    // Each identifier is 22 characters long. Fresh identifiers differ between calls, while the
    // machine id stays the same across calls.
    EXPECT_EQ(a.size(), 22);
    EXPECT_NE(a, MrEncrypt::CreateUuidBase64());
    EXPECT_EQ(MrEncrypt::GetMachineId().size(), 22);
    EXPECT_EQ(MrEncrypt::GetMachineId(), MrEncrypt::GetMachineId());
}

} // namespace
