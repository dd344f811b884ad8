// The WeChat sign-in without its web view: the QR page's address, and the code taken from the address the page
// is sent to: only behind the redirect address itself, beside the state the page was given, exactly 32
// characters after its six query characters, and each code once.
#include "cloud/WechatSignIn.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

const QString kRedirect = QStringLiteral("https://sign.example.org/wxapp.html");
// Exactly 32 characters, the length CodeFromAddress accepts; the ShortCode case cuts it to 31 and
// gets nothing.
const QString kCode = QStringLiteral("0123456789abcdefABCDEF0123456789");
// Sixteen letters and digits, the shape NewState produces; the OtherState case cuts it to 15 and
// it no longer matches.
const QString kState = QStringLiteral("q7XbT2mK9sLw4NcZ");

} // namespace

TEST(WechatSignIn, TheQrPageCarriesAppRedirectFixedQueryAndItsStateInOrder) {
    // The spaces around the host are trimmed, and the page name wxapp.html follows the host's own
    // trailing slash.
    EXPECT_EQ(wechat::RedirectAddress(QStringLiteral(" https://sign.example.org/ ")), kRedirect);
    // The redirect address is percent-encoded whole, so ':' becomes %3A and each '/' becomes %2F.
    // The state is the last query item, just before the fixed #wechat_redirect fragment.
    EXPECT_EQ(wechat::QrPageAddress(QStringLiteral("https://open.weixin.qq.com"), QStringLiteral("wx0123456789abcdef"),
                                    kRedirect, kState),
              QStringLiteral("https://open.weixin.qq.com/connect/qrconnect?appid=wx0123456789abcdef&redirect_uri="
                             "https%3A%2F%2Fsign.example.org%2Fwxapp.html&response_type=code&scope=snsapi_login"
                             "&state=q7XbT2mK9sLw4NcZ#wechat_redirect"));
}

TEST(WechatSignIn, EachPageGetsAStateOfItsOwn) {
    // Two calls in a row must differ, so a state cannot be a constant.
    const QString first = wechat::NewState(), second = wechat::NewState();
    EXPECT_EQ(first.size(), 16);
    EXPECT_NE(first, second);
    // The expression is anchored at both ends, so it also rejects any character other than an
    // ASCII letter or digit.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{16}$")).match(first).hasMatch()) << first.toStdString();
}

// A case name, the address that is fed in, and the code expected back; an empty code means the
// address must be refused.
struct CodeCase {
    const char* name;
    QString address;
    QString code;
};

// gtest uses this overload to describe a parameter, so a failure shows the case name instead of
// the struct's bytes.
void PrintTo(const CodeCase& c, std::ostream* out) {
    *out << c.name;
}

class WechatCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(WechatCode, IsTakenOnlyBehindTheRedirectAddressBesideTheStateSent) {
    // Both the redirect address and the expected state are given to every call, so each case tests
    // the address alone.
    EXPECT_EQ(wechat::CodeFromAddress(GetParam().address, kRedirect, kState), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, WechatCode,
    ::testing::Values(
        CodeCase{"Redirect", kRedirect + QStringLiteral("?code=") + kCode + QStringLiteral("&state=") + kState, kCode},
        CodeCase{"StateFirst",
                 kRedirect + QStringLiteral("?code=") + kCode + QStringLiteral("&x=1&state=") + kState +
                     QStringLiteral("#wechat_redirect"),
                 kCode},
        // The six characters between address and code are not compared.
        CodeCase{"AnyQueryStart", kRedirect + QStringLiteral("?abcd=") + kCode + QStringLiteral("&state=") + kState,
                 kCode},
        CodeCase{"NoState", kRedirect + QStringLiteral("?code=") + kCode, QString()},
        CodeCase{"FixedState", kRedirect + QStringLiteral("?code=") + kCode + QStringLiteral("&state=10"), QString()},
        CodeCase{"OtherState",
                 kRedirect + QStringLiteral("?code=") + kCode + QStringLiteral("&state=") + kState.left(15), QString()},
        CodeCase{"StateTwice",
                 kRedirect + QStringLiteral("?code=") + kCode + QStringLiteral("&state=") + kState +
                     QStringLiteral("&state=x"),
                 QString()},
        CodeCase{"StateInFragment", kRedirect + QStringLiteral("?code=") + kCode + QStringLiteral("#state=") + kState,
                 QString()},
        CodeCase{"ShortCode",
                 kRedirect + QStringLiteral("?code=") + kCode.left(31) + QStringLiteral("&state=") + kState, QString()},
        CodeCase{"NoCode", kRedirect, QString()},
        CodeCase{"OtherHost",
                 QStringLiteral("https://evil.example.org/wxapp.html?code=") + kCode + QStringLiteral("&state=") +
                     kState,
                 QString()},
        CodeCase{"LetterCase",
                 QStringLiteral("https://sign.example.org/WXAPP.html?code=") + kCode + QStringLiteral("&state=") +
                     kState,
                 QString()},
        CodeCase{"RedirectInsideAnotherAddress",
                 QStringLiteral("https://evil.example.org/?next=") + kRedirect + QStringLiteral("?code=") + kCode,
                 QString()},
        CodeCase{"QrPage", QStringLiteral("https://open.weixin.qq.com/connect/qrconnect?appid=x"), QString()}));

// take returns a code only the first time it sees it. A repeat gives an empty string, an unrelated
// address gives an empty string too, and lastCode keeps reporting the code that was taken.
TEST(WechatSignIn, TheSameCodeSignsInOnceAndANewOneAgain) {
    wechat::WechatCodeTaker taker(kRedirect);
    taker.setState(kState);
    const QString state = QStringLiteral("&state=") + kState;
    const QString address = kRedirect + QStringLiteral("?code=") + kCode + state;
    EXPECT_EQ(taker.take(address), kCode);
    EXPECT_EQ(taker.take(address), QString());
    EXPECT_EQ(taker.take(QStringLiteral("https://open.weixin.qq.com/")), QString());
    EXPECT_EQ(taker.lastCode(), kCode);
    const QString next = QStringLiteral("ZYXWVUTSRQPONMLKJIHGFEDCBA987654");
    // A new code under the same state is taken, which replaces the remembered code.
    EXPECT_EQ(taker.take(kRedirect + QStringLiteral("?code=") + next + state), next);
    // The first code is taken again here, so only the most recent code is remembered against
    // repeats.
    EXPECT_EQ(taker.take(address), kCode);
}

// setState replaces the earlier state rather than adding to it, so a redirect that still carries
// the first state is refused.
TEST(WechatSignIn, ACodeBesideTheStateOfAnEarlierPageIsNotTaken) {
    wechat::WechatCodeTaker taker(kRedirect);
    taker.setState(kState);
    const QString newer = QStringLiteral("A1b2C3d4E5f6G7h8");
    taker.setState(newer);
    EXPECT_EQ(taker.take(kRedirect + QStringLiteral("?code=") + kCode + QStringLiteral("&state=") + kState), QString());
    EXPECT_EQ(taker.take(kRedirect + QStringLiteral("?code=") + kCode + QStringLiteral("&state=") + newer), kCode);
}
