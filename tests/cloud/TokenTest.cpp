// The token: taken from the Authorization header of a sign-in answer, sent only on "user/" requests, and read
// from the store afresh for each of them.
#include "CloudTestSupport.h"

namespace {

struct TokenCase {
    const char* name;
    const char* headerName;
    int length; // -1: no header
};

void PrintTo(const TokenCase& c, std::ostream* out) {
    *out << c.name;
}

class AuthorizationHeader : public CloudTest, public ::testing::WithParamInterface<TokenCase> {};

std::string tokenOfLength(int length) {
    std::string token;
    for (int i = 0; i < length; ++i)
        token += char('a' + i % 26);
    return token;
}

} // namespace

// "Authorization=" and a value of 86 characters make a line of 100, one more character a line of 101: either
// way the token is the value alone.
TEST_P(AuthorizationHeader, TheTokenIsTheHeadersValue) {
    const TokenCase c = GetParam();
    const std::string value = c.length < 0 ? std::string() : tokenOfLength(c.length);
    FakeService::Answer answer = FakeService::Answer::reply(202, R"({"nickname":"N","user_id":7})");
    if (c.length >= 0)
        answer.header(c.headerName, value);
    service.script("noauth/login", answer);
    QString msg;
    EXPECT_EQ(net->Login(QStringLiteral("account"), QStringLiteral("password"), QStringLiteral("c"), msg),
              MRR_SELECT_NOTEBOOK);
    ASSERT_EQ(store.logins.size(), 1u);
    EXPECT_EQ(store.logins[0].token.toStdString(), value);
    EXPECT_EQ(store.logins[0].userId, 7);
}

INSTANTIATE_TEST_SUITE_P(Headers, AuthorizationHeader,
                         ::testing::Values(TokenCase{"NoHeader", "Authorization", -1},
                                           TokenCase{"LineOf100", "Authorization", 86},
                                           TokenCase{"LineOf101", "Authorization", 87},
                                           TokenCase{"UsableToken", "Authorization", 140},
                                           TokenCase{"LowerCaseName", "authorization", 120}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CloudTest, OnlyUserRequestsCarryTheTokenTheStoreHoldsAtThatMoment) {
    bindToNotebook();
    PngCaptcha image;
    QString msg;
    const std::string first = store.token.toStdString();
    net->GetNotebooks(msg);
    EXPECT_EQ(service.lastRequest().header("Authorization"), first);

    net->GetCaptcha(QStringLiteral("user1"), image, msg);
    EXPECT_FALSE(service.lastRequest().hasHeader("Authorization"));

    store.token = qs(service.issueToken(userId));
    net->GetComments(msg);
    EXPECT_EQ(service.lastRequest().header("Authorization"), store.token.toStdString());

    // Signed out: the store holds no token, so nothing is sent, not even the last one.
    store.token.clear();
    EXPECT_EQ(net->GetNotebooks(msg), MRR_NEED_RELOGIN);
    EXPECT_FALSE(service.lastRequest().hasHeader("Authorization"));
    net->Login(QStringLiteral("user1"), QStringLiteral("password"), QStringLiteral("c"), msg);
    EXPECT_FALSE(service.lastRequest().hasHeader("Authorization"));
}

TEST_F(CloudTest, ATokenWithALineBreakIsNeverSent) {
    bindToNotebook();
    store.token = QStringLiteral("abc\r\nX-Injected: 1");
    QString msg;
    EXPECT_EQ(net->GetComments(msg), MRR_SHOW_ERROR);
    EXPECT_EQ(service.requestCount(), 0u);
}
