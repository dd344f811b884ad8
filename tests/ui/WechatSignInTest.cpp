// The WeChat sign-in without its web view: the QR page's address, and the code taken from the address the page
// is sent to: only behind the redirect address itself, exactly 32 characters after its six query characters,
// and each code once.
#include "WechatSignIn.h"

#include <gtest/gtest.h>

namespace {

// The first test expects RedirectAddress to turn the padded site address, with its blanks and
// trailing slash, into exactly this address.
const QString kRedirect = QStringLiteral("https://sign.example.org/wxapp.html");
// Exactly 32 characters, the length a code must have. ShortCode drops one character and gets
// nothing.
const QString kCode = QStringLiteral("0123456789abcdefABCDEF0123456789");

} // namespace

TEST(WechatSignIn, TheQrPageCarriesAppRedirectAndFixedQueryInOrder) {
    EXPECT_EQ(wechat::RedirectAddress(QStringLiteral(" https://sign.example.org/ ")), kRedirect);
    // The redirect is percent-encoded in the query, so its colon and slashes stay inside one
    // value. The expected address is compared whole, so the order of the parameters and the
    // closing fragment count too.
    EXPECT_EQ(wechat::QrPageAddress(QStringLiteral("https://open.weixin.qq.com"), QStringLiteral("wx0123456789abcdef"),
                                    kRedirect),
              QStringLiteral("https://open.weixin.qq.com/connect/qrconnect?appid=wx0123456789abcdef&redirect_uri="
                             "https%3A%2F%2Fsign.example.org%2Fwxapp.html&response_type=code&scope=snsapi_login"
                             "&state=10#wechat_redirect"));
}

// One address to read. The name labels the case in test output, and code is what must be taken,
// empty where nothing may be.
struct CodeCase {
    const char* name;
    QString address;
    QString code;
};

// Lets gtest print a failing parameter by its name alone instead of its fields.
void PrintTo(const CodeCase& c, std::ostream* out) {
    *out << c.name;
}

class WechatCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(WechatCode, IsTakenOnlyBehindTheRedirectAddress) {
    EXPECT_EQ(wechat::CodeFromAddress(GetParam().address, kRedirect), GetParam().code);
}

// LetterCase shows that the comparison with the redirect is case-sensitive.
// RedirectInsideAnotherAddress shows that the redirect must open the address, not just appear
// somewhere in it.
INSTANTIATE_TEST_SUITE_P(
    Addresses, WechatCode,
    ::testing::Values(
        CodeCase{"Redirect", kRedirect + QStringLiteral("?code=") + kCode + QStringLiteral("&state=10"), kCode},
        CodeCase{"ExactlyThirtyTwo", kRedirect + QStringLiteral("?code=") + kCode, kCode},
        // The six characters between address and code are not compared.
        CodeCase{"AnyQueryStart", kRedirect + QStringLiteral("?abcd=") + kCode, kCode},
        CodeCase{"ShortCode", kRedirect + QStringLiteral("?code=") + kCode.left(31), QString()},
        CodeCase{"NoCode", kRedirect, QString()},
        CodeCase{"OtherHost", QStringLiteral("https://evil.example.org/wxapp.html?code=") + kCode, QString()},
        CodeCase{"LetterCase", QStringLiteral("https://sign.example.org/WXAPP.html?code=") + kCode, QString()},
        CodeCase{"RedirectInsideAnotherAddress",
                 QStringLiteral("https://evil.example.org/?next=") + kRedirect + QStringLiteral("?code=") + kCode,
                 QString()},
        CodeCase{"QrPage", QStringLiteral("https://open.weixin.qq.com/connect/qrconnect?appid=x"), QString()}));

// The taker keeps the last code it gave out. The same address again yields nothing, and an address
// without a code neither takes nor clears it.
TEST(WechatSignIn, TheSameCodeSignsInOnceAndANewOneAgain) {
    wechat::WechatCodeTaker taker(kRedirect);
    const QString address = kRedirect + QStringLiteral("?code=") + kCode + QStringLiteral("&state=10");
    EXPECT_EQ(taker.take(address), kCode);
    EXPECT_EQ(taker.take(address), QString());
    EXPECT_EQ(taker.take(QStringLiteral("https://open.weixin.qq.com/")), QString());
    EXPECT_EQ(taker.lastCode(), kCode);
    const QString next = QStringLiteral("ZYXWVUTSRQPONMLKJIHGFEDCBA987654");
    EXPECT_EQ(taker.take(kRedirect + QStringLiteral("?code=") + next), next);
    // Only the latest code is refused: once next was taken, kCode counts as new again.
    EXPECT_EQ(taker.take(address), kCode);
}
