// Signing in with account, password and captcha or with a WeChat code, and fetching the captcha picture.
#include "CloudTestSupport.h"

namespace {

// Returns a copy with each byte lowercased. The cast to unsigned char keeps bytes above 127 out of
// the negative range that std::tolower does not accept. The first test uses it to send the captcha
// in lower case, whatever case the service drew it in.
std::string lower(std::string text) {
    for (char& c : text)
        c = char(std::tolower((unsigned char)c));
    return text;
}

} // namespace

// The picture GetCaptcha hands back must be the one the fake service drew for this account. A
// sign-in with that captcha gives MRR_SELECT_NOTEBOOK and stores exactly one login, with the
// account's id, its nickname and a token longer than 100 characters.
TEST_F(CloudTest, AnAccountSignsInWithTheCaptchaOfItsPicture) {
    const int id = service.addAccount("reader@example.org", "secret-pw", "Reader");
    PngCaptcha image;
    QString msg;
    // ASSERT rather than EXPECT: without a drawn captcha, captchaOf has nothing to read and the
    // rest of the test is meaningless.
    ASSERT_EQ(net->GetCaptcha(QStringLiteral("reader@example.org"), image, msg), MRR_SUCCESS);
    const std::string captcha = service.captchaOf("reader@example.org");
    EXPECT_EQ(image.shown.toStdString(), FakeService::pngPicture(captcha));

    // The captcha goes out lowercased, so this sign-in succeeds only if the service's check
    // ignores letter case.
    EXPECT_EQ(net->Login(QStringLiteral("reader@example.org"), QStringLiteral("secret-pw"), qs(lower(captcha)), msg),
              MRR_SELECT_NOTEBOOK);
    // Checking the size first stops the test before logins[0] is read from an empty list.
    ASSERT_EQ(store.logins.size(), 1u);
    EXPECT_EQ(store.logins[0].userId, id);
    EXPECT_EQ(store.logins[0].nickname, QStringLiteral("Reader"));
    EXPECT_GT(store.logins[0].token.size(), 100);
    // The stored token is the one the service accepts.
    EXPECT_EQ(net->GetNotebooks(msg), MRR_SUCCESS) << msg.toStdString();
}

// What the store holds decides the result of the same sign-in. A bound notebookId gives
// MRR_OPEN_NOTEBOOK, with msg set to that id as text ("77"). A different owning userId gives
// MRR_PROCESS_MESSAGE, with msg starting "<id>,Reader," and no login stored.
TEST_F(CloudTest, TheStoresAnswerToASignInIsTheResult) {
    const int id = service.addAccount("reader", "secret-pw", "Reader");
    QString msg;
    service.addWechatCode("code-1", "reader");
    store.notebookId = 77; // the database is bound already: the window reopens that notebook
    EXPECT_EQ(net->LoginWechatNative(msg, QStringLiteral("code-1")), MRR_OPEN_NOTEBOOK);
    EXPECT_EQ(msg, QStringLiteral("77"));

    // The second sign-in uses a code of its own.
    service.addWechatCode("code-2", "reader");
    store.userId = 1; // another account owns the database: nothing is stored, the window asks
    // The first sign-in may already have stored a login, so the count is taken here and compared
    // afterwards rather than compared with zero.
    const std::size_t stored = store.logins.size();
    EXPECT_EQ(net->LoginWechatNative(msg, QStringLiteral("code-2")), MRR_PROCESS_MESSAGE);
    EXPECT_TRUE(msg.startsWith(QString::number(id) + QStringLiteral(",Reader,"))) << msg.toStdString();
    EXPECT_EQ(store.logins.size(), stored);
}

namespace {

// wechat picks both the scripted endpoint (noauth/wxlogin or noauth/login) and the client call.
// status is the HTTP status the service answers with. signedIn says whether exactly one login must
// be stored; when it is false, msg must equal the body.
struct SignInCase {
    const char* name;
    bool wechat;
    int status;
    MrActionResult result;
    bool signedIn;
};

// Lets googletest print a case by its name in failure output instead of as raw bytes.
void PrintTo(const SignInCase& c, std::ostream* out) {
    *out << c.name;
}

class SignInAnswer : public CloudTest, public ::testing::WithParamInterface<SignInCase> {};

} // namespace

// Every scripted answer carries a 140-character Authorization header, so an accepted sign-in has a
// token to store. Only the status differs from case to case.
TEST_P(SignInAnswer, MapsToItsResult) {
    const SignInCase c = GetParam();
    const std::string body = R"({"nickname":"N","user_id":7})";
    service.script(c.wechat ? "noauth/wxlogin" : "noauth/login",
                   FakeService::Answer::reply(c.status, body).header("Authorization", std::string(140, 'T')));
    QString msg;
    const MrActionResult result = c.wechat
                                      ? net->LoginWechatNative(msg, QStringLiteral("code"))
                                      : net->Login(QStringLiteral("a"), QStringLiteral("p"), QStringLiteral("c"), msg);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(store.logins.size(), c.signedIn ? 1u : 0u);
    // On a refused sign-in the client hands the service's body back unchanged as the message.
    if (!c.signedIn) {
        EXPECT_EQ(msg.toStdString(), body);
    }
}

// A password sign-in counts as signed in only on 202; a 200 there is MRR_SERVER_ERROR. A WeChat
// sign-in accepts both 200 and 202. The naming lambda makes each case's name the test-name suffix.
INSTANTIATE_TEST_SUITE_P(Statuses, SignInAnswer,
                         ::testing::Values(SignInCase{"Login202", false, 202, MRR_SELECT_NOTEBOOK, true},
                                           SignInCase{"Login200IsNoSuccess", false, 200, MRR_SERVER_ERROR, false},
                                           SignInCase{"Login400", false, 400, MRR_SHOW_ERROR, false},
                                           SignInCase{"Login403", false, 403, MRR_NEED_RELOGIN, false},
                                           SignInCase{"Wechat200", true, 200, MRR_SELECT_NOTEBOOK, true},
                                           SignInCase{"Wechat202", true, 202, MRR_SELECT_NOTEBOOK, true},
                                           SignInCase{"Wechat406", true, 406, MRR_SHOW_ERROR, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A wrong captcha is refused with "Wrong captcha". After that, even the right captcha is refused,
// because the first attempt used it up. No login is stored in either case.
TEST_F(CloudTest, AWrongCaptchaIsRefusedAndUsedUp) {
    service.addAccount("reader", "secret-pw", "Reader");
    PngCaptcha image;
    QString msg;
    net->GetCaptcha(QStringLiteral("reader"), image, msg);
    const QString captcha = qs(service.captchaOf("reader"));
    EXPECT_EQ(net->Login(QStringLiteral("reader"), QStringLiteral("secret-pw"), QStringLiteral("wrong"), msg),
              MRR_SHOW_ERROR);
    EXPECT_EQ(msg, QStringLiteral("Wrong captcha"));
    // The right captcha still gives MRR_SHOW_ERROR because the wrong attempt already consumed it.
    EXPECT_EQ(net->Login(QStringLiteral("reader"), QStringLiteral("secret-pw"), captcha, msg), MRR_SHOW_ERROR);
    EXPECT_TRUE(store.logins.empty());
}

namespace {

struct CaptchaCase {
    const char* name;
    int status;
    const char* body;
    MrActionResult result;
    // Matched as a substring of the captured log.
    const char* logLine; // nullptr: none expected
};

void PrintTo(const CaptchaCase& c, std::ostream* out) {
    *out << c.name;
}

class CaptchaAnswer : public CloudTest, public ::testing::WithParamInterface<CaptchaCase> {};

} // namespace

// The picture is preset to "old". In every case it must stay "old", even for 403 and 404, which
// return MRR_SUCCESS but only log the failing code.
TEST_P(CaptchaAnswer, KeepsTheOldPictureUnlessANewOneArrives) {
    const CaptchaCase c = GetParam();
    PngCaptcha image;
    image.shown = "old";
    // The text/html content type means even the 200 answer is not a picture.
    service.script("noauth/captcha", FakeService::Answer::reply(c.status, c.body, "text/html"));
    QString msg;
    EXPECT_EQ(net->GetCaptcha(QStringLiteral("reader"), image, msg), c.result);
    EXPECT_EQ(image.shown, QByteArray("old"));
    if (c.logLine) {
        EXPECT_TRUE(log.contains(QLatin1String(c.logLine)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CaptchaAnswer,
    ::testing::Values(
        CaptchaCase{"NotAPicture", 200, "<html>busy</html>", MRR_SHOW_ERROR, "GetCaptcha occures error : "},
        CaptchaCase{"NotFound", 404, "No such account", MRR_SUCCESS, "Get captcha faild with code : 404"},
        CaptchaCase{"Forbidden", 403, "Too many", MRR_SUCCESS, "Get captcha faild with code : 403"},
        CaptchaCase{"ServerError", 500, "trace", MRR_SHOW_ERROR, "GetCaptcha occures error : HTTP/1.1 500"}),
    [](const auto& info) { return std::string(info.param.name); });
