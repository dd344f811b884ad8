// How far an exchange with the service may go: an answer that trickles in ends at the exchange's deadline, a
// request that changes the service is sent once even when its connection dies, and an answer that is no text of
// the service's (a gateway's page, bytes of another kind) reaches the user as the status and a short note.
#include "ClientItems.h"
#include "CloudTestSupport.h"

#include "NetError.h"
#include "NetHttp.h"

using namespace std::chrono_literals;

namespace {

// Milliseconds passed since start, on the steady clock.
long long msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

TEST_F(CloudTest, AnAnswerThatTricklesInEndsAtTheExchangesDeadline) {
    // 200 bytes, one every 100 ms: the idle window never closes, the answer would take 20 s.
    service.script("noauth/client", FakeService::Answer::reply(200, std::string(200, 'x')).trickled(100ms));
    mirrel::NetRequest request;
    request.resource = "noauth/client";
    request.form = {{"uuid", "u"}};
    request.connectTimeoutMs = 400;
    request.readTimeoutMs = 400;
    // For this small form the deadline is the connect and read windows plus kDeadlineMarginMs: 400
    // + 400 + margin.
    const long deadline = request.deadlineMs(mirrel::NetHttp::formBody(request.form).size());
    EXPECT_EQ(deadline, 400 + 400 + mirrel::NetRequest::kDeadlineMarginMs);

    // The transport is called directly, without TdmNet, so the error text is the transport's own.
    mirrel::NetHttp http;
    const auto start = std::chrono::steady_clock::now();
    try {
        http.execute(service.baseUrl(), request);
        ADD_FAILURE() << "the trickling answer was waited for to its end";
    } catch (const mirrel::NetError& e) {
        EXPECT_EQ(std::string(e.what()), "REST request failed: no complete answer from the server within " +
                                             std::to_string(deadline) + " ms (time-out)");
    }
    const long long elapsed = msSince(start);
    // 50 ms of slack for timer and scheduling granularity.
    EXPECT_GE(elapsed, deadline - 50);
    // Well before the 20 s the answer would take, however busy the machine.
    EXPECT_LT(elapsed, 12000);
}

TEST_F(CloudTest, ASyncWhoseConnectionDiesAfterTheServiceStoredItIsNotSentAgain) {
    const int notebook = bindToNotebook();
    // A listing first leaves an open connection behind, which the transport would reuse.
    QString msg;
    // The listing's connection stays open and the sync would go over it; a transport that resent
    // over a fresh connection after the reused one died would store the record twice.
    ASSERT_EQ(net->GetNotebooks(msg), MRR_SUCCESS) << msg.toStdString();
    store.requestDocument = syncDocument(
        store,
        {{"inserts", FakeService::Json::array({clientItem({.id = 7, .title = "t", .titleex = "k", .doc = "d"})})}});
    // The service takes the sync request and closes the connection without answering.
    service.script("user/records/sync", FakeService::Answer::closingUnanswered());

    EXPECT_EQ(net->DoSync(msg), MRR_SHOW_ERROR);
    EXPECT_EQ(msg, QStringLiteral("REST request failed: the connection was closed without an answer"));
    EXPECT_EQ(service.requestCount("user/records/sync"), 1u);
    EXPECT_EQ(service.recordCount(notebook), 1u) << "the record was stored twice";
    // No answer, so nothing reaches the store to apply.
    EXPECT_TRUE(store.appliedResponses.empty());
    EXPECT_TRUE(log.contains(QStringLiteral("DoSync occures error : REST request failed: ")));
}

namespace {

struct AnswerTextCase {
    const char* name;
    int status;
    std::string body;
    const char* shown;
};

void PrintTo(const AnswerTextCase& c, std::ostream* out) {
    *out << c.name;
}

// No fixture: ServiceAnswerText is called as a static function.
class ServiceAnswerText : public ::testing::TestWithParam<AnswerTextCase> {};

} // namespace

TEST_P(ServiceAnswerText, IsTheServicesTextOrTheStatusAndANote) {
    const AnswerTextCase& c = GetParam();
    // The body is decoded with its explicit size so the binary case keeps its embedded zero bytes.
    EXPECT_EQ(TdmNet::ServiceAnswerText(c.status, QString::fromUtf8(c.body.data(), qsizetype(c.body.size()))),
              QString::fromUtf8(c.shown));
}

// Plain, JSON and Chinese text pass through unchanged. An HTML page becomes "HTTP status: the
// service's answer could not be read" with its words in parentheses; for the gateway page the
// title and paragraph are joined and cut short after "net" with an ellipsis. Markup without words,
// binary bytes and text that is not valid UTF-8 give the note without parentheses.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ServiceAnswerText,
    ::testing::Values(AnswerTextCase{"PlainText", 406, "Wrong account or password", "Wrong account or password"},
                      AnswerTextCase{"Json", 400, R"({"message":"bad"})", R"({"message":"bad"})"},
                      AnswerTextCase{"Chinese", 400, "验证码错误", "验证码错误"},
                      AnswerTextCase{
                          "GatewayPage", 200,
                          "<!DOCTYPE html> <html><head><title>Gateway login</title></head><body><form>"
                          "<p>Please sign in to the network</p></form></body></html>",
                          "HTTP 200: the service's answer could not be read (Gateway login Please sign in to the "
                          "net…)."},
                      AnswerTextCase{"MarkupWithoutWords", 502, "<html><body></body></html>",
                                     "HTTP 502: the service's answer could not be read."},
                      AnswerTextCase{"Binary", 400, std::string("\x89PNG\r\n\x1a\n\0\0", 10),
                                     "HTTP 400: the service's answer could not be read."},
                      AnswerTextCase{"NotUtf8", 400, "caf\xe9", "HTTP 400: the service's answer could not be read."}));

TEST_F(CloudTest, AGatewaysPageInPlaceOfASyncAnswerIsNotShownAsMarkup) {
    bindToNotebook();
    store.requestDocument = syncDocument(store);
    // If the answer ever reached the store, it would return 0 rather than a synced_at read from
    // it.
    store.applyResult = 0;
    service.script(
        "user/records/sync",
        FakeService::Answer::reply(200, "<!DOCTYPE html><html><head><title>Gateway login</title>", "text/html"));
    QString msg;
    EXPECT_EQ(net->DoSync(msg), MRR_SHOW_ERROR);
    EXPECT_EQ(msg, QStringLiteral("HTTP 200: the service's answer could not be read (Gateway login)."));

    service.script("user/records/sync", FakeService::Answer::reply(409, "<html><body>Conflict</body></html>"));
    store.requestDocument = syncDocument(store);
    // A 409 with an HTML body is still taken as a message to process, not shown as an error.
    EXPECT_EQ(net->DoSync(msg), MRR_PROCESS_MESSAGE);
    service.script("user/notebooks", FakeService::Answer::reply(406, "<html><body>Not acceptable</body></html>"));
    EXPECT_EQ(net->CreateNotebook(QStringLiteral("T"), QStringLiteral("D"), msg), MRR_SHOW_ERROR);
    // The same note for another operation: the 406 page's words "Not acceptable" go in the
    // parentheses.
    EXPECT_EQ(msg, QStringLiteral("HTTP 406: the service's answer could not be read (Not acceptable)."));
}
