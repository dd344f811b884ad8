// Each operation's request as the service receives it: method, resource, form fields in order, token, and
// the headers of its kind.
#include "CloudTestSupport.h"

#include "MrEncrypt.h"
#include "NetHttp.h"

namespace {

using Run = std::function<MrActionResult(TdmNet&, CaptchaImage&, QString&)>;

// One operation: run calls it on the client, then method, resource and form (fields in order) are
// what the service must see; token says whether Authorization is sent, list picks the list header
// set, and contentType is the expected Content-Type or none.
struct OperationCase {
    const char* name;
    Run run;
    const char* method;
    const char* resource;
    FakeService::Fields form;
    bool token;
    bool list;
    const char* contentType; // nullptr: none
};

void PrintTo(const OperationCase& c, std::ostream* out) {
    *out << c.name;
}

class OperationRequest : public CloudTest, public ::testing::WithParamInterface<OperationCase> {};

// The form content type every form-posting operation must send.
const char* const kForm = "application/x-www-form-urlencoded";
// A form value equal to this marker is replaced by MrEncrypt::GetMachineId() before the form is
// compared.
const char* const kMachineId = "<machine id>";

} // namespace

// syncedAt 1234 puts the time into the GetSyncedFlag resource ("user/records/synced/1234"), and
// requestDocument gives DoSync a body to send.
TEST_P(OperationRequest, SendsExactlyItsOwnRequest) {
    const OperationCase c = GetParam();
    bindToNotebook();
    store.syncedAt = 1234;
    store.requestDocument = syncDocument(store);
    PngCaptcha image;
    QString msg;
    c.run(*net, image, msg);

    // Exactly one request per operation: no retry and no extra call.
    ASSERT_EQ(service.requestCount(), 1u);
    const FakeService::Request r = service.lastRequest();
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.resource, c.resource);
    FakeService::Fields form = c.form;
    // Swaps the machine id marker for the real id so Report's "uuid" field can be compared.
    for (auto& [name, value] : form) {
        if (value == kMachineId)
            value = MrEncrypt::GetMachineId().toStdString();
    }
    EXPECT_EQ(r.form, form);
    // Authorization is present only for operations needing a token, and then it is the stored
    // token verbatim.
    EXPECT_EQ(r.hasHeader("Authorization"), c.token);
    if (c.token) {
        EXPECT_EQ(r.header("Authorization"), store.token.toStdString());
    }
    EXPECT_EQ(r.header("User-Agent"), "Mirrel Client/1.0");
    EXPECT_FALSE(r.hasHeader("Expect"));
    // List answers ask for compressed encodings and no charset; every other operation asks for
    // JSON or text in UTF-8 and no encoding.
    if (c.list) {
        EXPECT_EQ(r.header("Accept"), "*/*");
        EXPECT_FALSE(r.hasHeader("Accept-Charset"));
        EXPECT_EQ(r.header("Accept-Encoding"), "gzip, deflate");
    } else {
        EXPECT_EQ(r.header("Accept"), "application/json, text/plain; q=0.9, text/html;q=0.8,");
        EXPECT_EQ(r.header("Accept-Charset"), "utf-8, *;q=0.8");
        EXPECT_FALSE(r.hasHeader("Accept-Encoding"));
    }
    // Content-Type is sent only by operations with a body: form posts and the JSON sync.
    EXPECT_EQ(r.hasHeader("Content-Type"), c.contentType != nullptr);
    if (c.contentType) {
        EXPECT_EQ(r.header("Content-Type"), c.contentType);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Operations, OperationRequest, ::testing::Values(
    OperationCase{"Login", [](TdmNet& n, CaptchaImage&, QString& m) {
            // The account holds &, =, space, + and ü, so the form check shows the fields reach the
            // service decoded back to their UTF-8 bytes ("\xc3\xbc" is ü), and the password's %
            // survives unchanged.
            return n.Login(QStringLiteral("a&b=c d+\u00fc"), QStringLiteral("pa%ss"), QStringLiteral("Xy3"), m); },
        "POST", "noauth/login",
        {{"account", "a&b=c d+\xc3\xbc"}, {"password", "pa%ss"}, {"captcha", "Xy3"}, {"from", "10"}}, false, false, kForm},
    OperationCase{"LoginWechatNative", [](TdmNet& n, CaptchaImage&, QString& m) {
            // A 32-character hex code passes through as "code"; "state" carries "10", the same
            // value Login sends as "from".
            return n.LoginWechatNative(m, QStringLiteral("0123456789abcdef0123456789abcdef")); },
        "POST", "noauth/wxlogin", {{"code", "0123456789abcdef0123456789abcdef"}, {"state", "10"}}, false, false, kForm},
    OperationCase{"GetCaptcha", [](TdmNet& n, CaptchaImage& i, QString& m) {
            return n.GetCaptcha(QStringLiteral("user1"), i, m); },
        "POST", "noauth/captcha", {{"account", "user1"}}, false, false, kForm},
    OperationCase{"Report", [](TdmNet& n, CaptchaImage&, QString& m) { return n.Report(QStringLiteral("1.2.3"), m); },
        "POST", "noauth/client", {{"uuid", kMachineId}, {"version", "1.2.3"}, {"from", "10"}, {"os", "1"}},
        false, false, kForm},
    OperationCase{"GetNotebooks", [](TdmNet& n, CaptchaImage&, QString& m) { return n.GetNotebooks(m); },
        "GET", "user/notebooks/list/client", {}, true, true, nullptr},
    OperationCase{"CreateNotebook", [](TdmNet& n, CaptchaImage&, QString& m) {
            // Title and description travel as the "name" and "desc" fields.
            return n.CreateNotebook(QStringLiteral("Title"), QStringLiteral("About"), m); },
        "POST", "user/notebooks", {{"name", "Title"}, {"desc", "About"}}, true, false, kForm},
    OperationCase{"OpenNotebook", [](TdmNet& n, CaptchaImage&, QString& m) { return n.OpenNotebook(42, QString(), m); },
        "POST", "user/notebooks/open", {{"id", "42"}, {"password", ""}}, true, false, kForm},
    OperationCase{"DoSync", [](TdmNet& n, CaptchaImage&, QString& m) { return n.DoSync(m); },
        "POST", "user/records/sync", {}, true, false, "application/json"},
    OperationCase{"GetSyncedFlag", [](TdmNet& n, CaptchaImage&, QString& m) { return n.GetSyncedFlag(m); },
        "GET", "user/records/synced/1234", {}, true, false, nullptr},
    OperationCase{"GetComments", [](TdmNet& n, CaptchaImage&, QString& m) { return n.GetComments(m); },
        "GET", "user/comments/", {}, true, true, nullptr},
    OperationCase{"SendComments", [](TdmNet& n, CaptchaImage&, QString& m) {
            return n.SendComments(QStringLiteral("Hello"), m); },
        "POST", "user/comments/", {{"description", "Hello"}}, true, false, kForm}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(CloudTest, EachRequestCarriesOnlyItsOwnFields) {
    // Login runs first, then GetCaptcha; the captcha request must carry only "account", with none
    // of the password or captcha fields of the earlier login.
    service.addAccount("user1", "password", "Nick");
    PngCaptcha image;
    QString msg;
    net->Login(QStringLiteral("user1"), QStringLiteral("password"), QStringLiteral("c"), msg);
    net->GetCaptcha(QStringLiteral("user1"), image, msg);
    EXPECT_EQ(service.lastRequest().form, (FakeService::Fields{{"account", "user1"}}));
}

// The same list request is sent once as a List kind and once as a Plain kind, to compare the raw
// answers.
TEST_F(CloudTest, ListAnswersArriveCompressedAndAreDecoded) {
    bindToNotebook();
    mirrel::NetHttp http;
    mirrel::NetRequest request;
    request.method = "GET";
    request.resource = "user/notebooks/list/client";
    request.authorization = store.token.toStdString();

    request.kind = mirrel::NetRequest::Kind::List;
    const mirrel::NetResponse list = http.execute(service.baseUrl(), request);
    // Asked for compression, the fake service answers gzip, and the body handed back is already
    // decoded into valid JSON.
    EXPECT_EQ(list.header("Content-Encoding"), "gzip");
    EXPECT_TRUE(FakeService::Json::accept(list.body)) << list.body;

    request.kind = mirrel::NetRequest::Kind::Plain;
    const mirrel::NetResponse plain = http.execute(service.baseUrl(), request);
    // Without compression the body is identical, showing decoding yields exactly the uncompressed
    // answer.
    EXPECT_EQ(plain.header("Content-Encoding"), "");
    EXPECT_EQ(plain.body, list.body);
}
