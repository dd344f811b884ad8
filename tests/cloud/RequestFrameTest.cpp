// The request frame: statuses to results, transport failures and time-outs, answers that lack what is read,
// the service address rules, the answer cap and an unconfigured service.
#include "CloudTestSupport.h"

#include "NetError.h"
#include "NetHttp.h"

using namespace std::chrono_literals;

namespace {

// Milliseconds elapsed on the steady clock since start.
long long msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// One status answer: the status, the body returned as plain text, the result expected and the
// expected message, where nullptr means the body itself.
struct StatusCase {
    int status;
    const char* body;
    MrActionResult result;
    const char* message; // nullptr: the answer's body
};

void PrintTo(const StatusCase& c, std::ostream* out) {
    *out << "status " << c.status;
}

class FrameStatus : public CloudTest, public ::testing::WithParamInterface<StatusCase> {};

} // namespace

// CreateNotebook maps only success itself; msg starts as "unchanged" so cases that leave it
// untouched can be told apart from cases that copy the body or a status line into it.
TEST_P(FrameStatus, MapsTheAnswerOfAnOperationThatHandlesOnlyItsSuccess) {
    const StatusCase c = GetParam();
    bindToNotebook();
    service.script("user/notebooks", FakeService::Answer::reply(c.status, c.body, "text/plain"));
    QString msg = QStringLiteral("unchanged");
    EXPECT_EQ(net->CreateNotebook(QStringLiteral("T"), QStringLiteral("D"), msg), c.result);
    EXPECT_EQ(msg.toStdString(), c.message ? c.message : c.body);
    // A created notebook whose answer cannot be read is still created: no row, no error.
    EXPECT_EQ(net->ClientDataSetNotebooks().recordCount(), 0);
}

// 400, 406 and 409 show the body, 403 asks for a new sign-in, 404 and an unexpected 201 are
// service errors, 500 and 503 show the HTTP status line instead of the body, and a 200 that is not
// JSON succeeds with msg untouched.
INSTANTIATE_TEST_SUITE_P(Statuses, FrameStatus,
                         ::testing::Values(StatusCase{400, "Name is missing", MRR_SHOW_ERROR, nullptr},
                                           StatusCase{406, "Too many notebooks", MRR_SHOW_ERROR, nullptr},
                                           StatusCase{409, "Name taken", MRR_SHOW_ERROR, nullptr},
                                           StatusCase{403, "Sign in again", MRR_NEED_RELOGIN, nullptr},
                                           StatusCase{404, "Not found", MRR_SERVER_ERROR, nullptr},
                                           StatusCase{201, "Created elsewhere", MRR_SERVER_ERROR, nullptr},
                                           StatusCase{500, "trace", MRR_SHOW_ERROR,
                                                      "HTTP/1.1 500 Internal Server Error"},
                                           StatusCase{503, "down", MRR_SHOW_ERROR, "HTTP/1.1 503 Service Unavailable"},
                                           StatusCase{200, "not json", MRR_SUCCESS, "unchanged"}));

// closedPort gives a port with no listener, so the connection is refused; the failure arrives
// through the client's usual message and no sign-in is stored.
TEST_F(CloudTest, ARefusedConnectionEndsWithTheClientsErrorText) {
    auto offline = makeNet("http://127.0.0.1:" + std::to_string(closedPort()) + "/b");
    QString msg;
    EXPECT_EQ(offline->Login(QStringLiteral("account"), QStringLiteral("password"), QStringLiteral("c"), msg),
              MRR_SHOW_ERROR);
    EXPECT_TRUE(msg.startsWith(QStringLiteral("REST request failed: "))) << msg.toStdString();
    EXPECT_TRUE(store.logins.empty());
}

// The answer stays silent for 5.5 s; failing between 5000 and 6000 ms shows the limit for this
// operation is about five seconds.
TEST_F(CloudTest, AnAnswerSilentForFiveSecondsTimesOut) {
    bindToNotebook();
    service.script("user/notebooks", FakeService::Answer::slow(5500ms));
    const auto start = std::chrono::steady_clock::now();
    QString msg;
    EXPECT_EQ(net->CreateNotebook(QStringLiteral("T"), QStringLiteral("D"), msg), MRR_SHOW_ERROR);
    const long long elapsed = msSince(start);
    EXPECT_TRUE(msg.startsWith(QStringLiteral("REST request failed: "))) << msg.toStdString();
    EXPECT_TRUE(msg.contains(QStringLiteral("time-out"))) << msg.toStdString();
    EXPECT_GE(elapsed, 5000);
    EXPECT_LT(elapsed, 6000);
}

// The sync has a longer limit: a 5.5 s answer still succeeds, while a 6.5 s one times out.
TEST_F(CloudTest, TheSyncWaitsSixSecondsForItsAnswer) {
    bindToNotebook();
    store.requestDocument = syncDocument(store);
    QString msg;
    service.script("user/records/sync", FakeService::Answer::slow(5500ms));
    EXPECT_EQ(net->DoSync(msg), MRR_SUCCESS) << msg.toStdString();

    store.requestDocument = syncDocument(store);
    service.script("user/records/sync", FakeService::Answer::slow(6500ms));
    EXPECT_EQ(net->DoSync(msg), MRR_SHOW_ERROR);
    EXPECT_TRUE(msg.contains(QStringLiteral("time-out"))) << msg.toStdString();
    // Only the first, timely answer was applied to the store.
    EXPECT_EQ(store.appliedResponses.size(), 1u);
}

namespace {

// One sign-in answer the client cannot read: name labels it, body is what the service returns.
struct UnreadableCase {
    const char* name;
    const char* body;
};

void PrintTo(const UnreadableCase& c, std::ostream* out) {
    *out << c.name;
}

class UnreadableSignIn : public CloudTest, public ::testing::WithParamInterface<UnreadableCase> {};

} // namespace

// Each answer is a 202 with a 140-character token header, yet the body is unreadable, so the
// sign-in fails and nothing reaches the store.
TEST_P(UnreadableSignIn, EndsWithShowErrorAndStoresNothing) {
    service.script("noauth/login",
                   FakeService::Answer::reply(202, GetParam().body).header("Authorization", std::string(140, 'T')));
    QString msg;
    EXPECT_EQ(net->Login(QStringLiteral("account"), QStringLiteral("password"), QStringLiteral("c"), msg),
              MRR_SHOW_ERROR);
    EXPECT_TRUE(msg.contains(QStringLiteral("service's answer"))) << msg.toStdString();
    EXPECT_TRUE(store.logins.empty());
}

// Beyond bodies that are not JSON, empty or arrays, user_id must be present, a whole number (not
// text, not 7.5) and fit in 64 signed bits (2^63 does not), and nickname must be text.
INSTANTIATE_TEST_SUITE_P(
    Answers, UnreadableSignIn,
    ::testing::Values(UnreadableCase{"NotJson", "<html>Bad gateway</html>"}, UnreadableCase{"Empty", ""},
                      UnreadableCase{"Array", R"([{"nickname":"N","user_id":7}])"},
                      UnreadableCase{"NoUserId", R"({"nickname":"N"})"},
                      UnreadableCase{"UserIdAsText", R"({"nickname":"N","user_id":"7"})"},
                      UnreadableCase{"UserIdFraction", R"({"nickname":"N","user_id":7.5})"},
                      UnreadableCase{"UserIdBeyond64Bits", R"({"nickname":"N","user_id":9223372036854775808})"},
                      UnreadableCase{"NicknameAsNumber", R"({"nickname":5,"user_id":7})"}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// A service address and whether addressProblem should accept it.
struct AddressCase {
    const char* url;
    bool accepted;
};

void PrintTo(const AddressCase& c, std::ostream* out) {
    *out << '"' << c.url << '"';
}

class ServiceAddress : public ::testing::TestWithParam<AddressCase> {};

} // namespace

// addressProblem returns an empty string for an accepted address and a description otherwise.
TEST_P(ServiceAddress, HttpsAnywherePlainHttpOnlyToLoopback) {
    EXPECT_EQ(mirrel::NetHttp::addressProblem(GetParam().url).empty(), GetParam().accepted) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ServiceAddress,
    ::testing::Values(AddressCase{"https://mirrel.example/b", true}, AddressCase{"HTTPS://mirrel.example:8443/b", true},
                      AddressCase{"https://[2001:db8::1]/b", true}, AddressCase{"http://127.0.0.1:8080/b", true},
                      AddressCase{"http://127.8.9.10/b", true}, AddressCase{"http://[::1]:80/b", true},
                      AddressCase{"http://mirrel.example/b", false}, AddressCase{"http://localhost/b", false},
                      AddressCase{"http://10.0.0.1/b", false}, AddressCase{"http://[::2]/b", false},
                      AddressCase{"ftp://127.0.0.1/b", false}, AddressCase{"file:///etc/passwd", false},
                      AddressCase{"mirrel.example/b", false}, AddressCase{"", false}));

TEST_F(CloudTest, ARefusedServiceAddressSendsNothing) {
    auto refused = makeNet("ftp://127.0.0.1:" + std::to_string(service.port()) + "/b");
    QString msg;
    EXPECT_EQ(refused->Login(QStringLiteral("account"), QStringLiteral("password"), QStringLiteral("c"), msg),
              MRR_SHOW_ERROR);
    EXPECT_TRUE(msg.contains(QStringLiteral("https://"))) << msg.toStdString();
    EXPECT_EQ(service.requestCount(), 0u);
}

// A base address of only spaces counts as not configured.
TEST_F(CloudTest, AnUnconfiguredServiceSendsNothing) {
    bindToNotebook();
    store.requestDocument = syncDocument(store);
    auto unconfigured = makeNet("  ");
    PngCaptcha image;
    const std::vector<std::function<MrActionResult(QString&)>> operations = {
        [&](QString& m) {
            return unconfigured->Login(QStringLiteral("a"), QStringLiteral("p"), QStringLiteral("c"), m);
        },
        [&](QString& m) { return unconfigured->LoginWechatNative(m, QStringLiteral("code")); },
        [&](QString& m) { return unconfigured->GetCaptcha(QStringLiteral("a"), image, m); },
        [&](QString& m) { return unconfigured->GetNotebooks(m); },
        [&](QString& m) { return unconfigured->CreateNotebook(QStringLiteral("t"), QStringLiteral("d"), m); },
        [&](QString& m) { return unconfigured->OpenNotebook(1, QString(), m); },
        [&](QString& m) { return unconfigured->DoSync(m); },
        [&](QString& m) { return unconfigured->GetComments(m); },
        [&](QString& m) { return unconfigured->SendComments(QStringLiteral("hi"), m); },
        [&](QString& m) { return unconfigured->GetSyncedFlag(m); },
    };
    // The index in the failure message tells which of the ten operations misbehaved.
    for (std::size_t i = 0; i < operations.size(); ++i) {
        QString msg;
        EXPECT_EQ(operations[i](msg), MRR_SHOW_ERROR) << "operation " << i;
        EXPECT_TRUE(msg.contains(QStringLiteral("not configured"))) << "operation " << i;
    }
    QString msg;
    // Report is the exception: with no service it returns success without sending, and the two
    // background tasks leave nothing pending.
    EXPECT_EQ(unconfigured->Report(QStringLiteral("1.0"), msg), MRR_SUCCESS);
    unconfigured->DoGetSyncedFlagTask();
    unconfigured->DoReportTask(QStringLiteral("1.0"));
    EXPECT_EQ(unconfigured->pendingTasks(), 0);
    // GetCaptcha never reached the image, and the service saw no request at all.
    EXPECT_EQ(image.loads, 0);
    EXPECT_EQ(service.requestCount(), 0u);
}

// An announced length one byte over kMaxAnswerBytes is refused up front, with a message containing
// "larger than".
TEST_F(CloudTest, AnAnswerAnnouncedLargerThan256MiBIsRefused) {
    bindToNotebook();
    service.script("user/comments/", FakeService::Answer::announcing(mirrel::NetHttp::kMaxAnswerBytes + 1));
    QString msg;
    EXPECT_EQ(net->GetComments(msg), MRR_SHOW_ERROR);
    EXPECT_TRUE(msg.contains(QStringLiteral("larger than"))) << msg.toStdString();
}

// Two chunked answers are scripted, one per execute; with no length announced, the cap given as
// the second NetHttp argument applies while the body streams in.
TEST_F(CloudTest, AStreamedAnswerIsCutAtTheCap) {
    mirrel::NetRequest request;
    request.resource = "noauth/client";
    const std::string body(3000, 'x');
    service.script("noauth/client", FakeService::Answer::reply(200, body).inChunks());
    service.script("noauth/client", FakeService::Answer::reply(200, body).inChunks());

    // The body is 3000 bytes: a 2999-byte cap throws NetError, while a 3000-byte cap returns the
    // whole body.
    mirrel::NetHttp small(nullptr, 2999);
    EXPECT_THROW(small.execute(service.baseUrl(), request), mirrel::NetError);
    mirrel::NetHttp exact(nullptr, 3000);
    EXPECT_EQ(exact.execute(service.baseUrl(), request).body, body);
}
