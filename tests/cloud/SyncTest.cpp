// DoSync: the store's request document goes out, the service's answer comes back to the store; refusals
// before sending, the statuses, and two devices exchanging records through the service.
#include "ClientItems.h"
#include "CloudTestSupport.h"

namespace {

using Json = FakeService::Json;

// A plain record of the client's with this title; its text stands for the encoded one.
Json recordItem(int id, const std::string& title) {
    // Builds a client record with the given id and title, titleex "k", and doc "encoded-" plus the
    // title.
    return clientItem({.id = id, .title = title, .titleex = "k", .doc = "encoded-" + title});
}

// Parses the newest answer the store applied. It may only be called after at least one answer has
// been applied.
Json lastAnswer(const FakeNetStore& store) {
    return Json::parse(store.appliedResponses.back().toStdString());
}

} // namespace

// The body sent must equal the store's document. The service numbers new records from 4000 in
// insert order, and its answer pairs client id with service id: "17-4000,18-4001". The store's
// syncedAt must take the answer's synced_at.
TEST_F(CloudTest, TheRequestDocumentGoesOutAndTheAnswerComesBack) {
    bindToNotebook();
    store.requestDocument = syncDocument(store, {{"inserts", Json::array({recordItem(17, "A"), recordItem(18, "B")})}});
    QString msg;
    ASSERT_EQ(net->DoSync(msg), MRR_SUCCESS) << msg.toStdString();
    EXPECT_EQ(Json::parse(service.lastRequest().body), Json::parse(store.requestDocument.toStdString()));
    ASSERT_EQ(store.appliedResponses.size(), 1u);
    const Json answer = lastAnswer(store);
    EXPECT_EQ(answer["synced_client_records"], "17-4000,18-4001");
    EXPECT_EQ(store.syncedAt, answer["synced_at"].get<qint64>());

    // The next sync sends its own document, not the first one again.
    store.requestDocument = syncDocument(store);
    ASSERT_EQ(net->DoSync(msg), MRR_SUCCESS) << msg.toStdString();
    EXPECT_FALSE(Json::parse(service.lastRequest().body).contains("inserts"));
}

namespace {

// document builds the request from the store, so only the field each case overrides is wrong.
struct RefusalCase {
    const char* name;
    std::function<QString(const FakeNetStore&)> document;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class SyncRefusal : public CloudTest, public ::testing::WithParamInterface<RefusalCase> {};

} // namespace

// Each bad document is refused before any request goes out. The message says "nothing was sent",
// and the service counts no requests.
TEST_P(SyncRefusal, SendsNothing) {
    bindToNotebook();
    store.requestDocument = GetParam().document(store);
    QString msg;
    EXPECT_EQ(net->DoSync(msg), MRR_SHOW_ERROR);
    EXPECT_TRUE(msg.contains(QStringLiteral("nothing was sent"))) << msg.toStdString();
    EXPECT_EQ(service.requestCount(), 0u);
    EXPECT_TRUE(store.appliedResponses.empty());
}

// The cases are: truncated JSON, a JSON array, notebook id 0, an empty checksum, and a checksum of
// 42 'A's.
INSTANTIATE_TEST_SUITE_P(
    Documents, SyncRefusal,
    ::testing::Values(RefusalCase{"NotJson", [](const FakeNetStore&) { return QStringLiteral("{\"checksum\":"); }},
                      RefusalCase{"NotAnObject", [](const FakeNetStore&) { return QStringLiteral("[1,2]"); }},
                      RefusalCase{"NoNotebook",
                                  [](const FakeNetStore& s) {
                                      return syncDocument(s, {{"id", 0}});
                                  }},
                      RefusalCase{"NoKey",
                                  [](const FakeNetStore& s) {
                                      return syncDocument(s, {{"checksum", ""}});
                                  }},
                      RefusalCase{"MaskOfWrongLength",
                                  [](const FakeNetStore& s) {
                                      return syncDocument(s, {{"checksum", std::string(42, 'A')}});
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

struct SyncStatusCase {
    const char* name;
    int status;
    // -1 in the non-200 rows, where the store is never asked to apply anything.
    int applyResult; // what the store answers to a 200
    MrActionResult result;
    const char* message = nullptr; // what the user is told; nullptr: the body
};

void PrintTo(const SyncStatusCase& c, std::ostream* out) {
    *out << c.name;
}

class SyncAnswer : public CloudTest, public ::testing::WithParamInterface<SyncStatusCase> {};

} // namespace

// A 200 the store refuses (applyResult 0) gives MRR_SHOW_ERROR with a fixed message. Any other
// status hands the body back as the message. Only a 200 reaches the store's apply step.
TEST_P(SyncAnswer, HandsTheBodyBackAsTheMessageUnlessTheStoreRefusedIt) {
    const SyncStatusCase c = GetParam();
    bindToNotebook();
    store.requestDocument = syncDocument(store);
    store.applyResult = c.applyResult;
    const std::string body = R"({"synced_at":0,"reason":"see body"})";
    service.script("user/records/sync", FakeService::Answer::reply(c.status, body));
    QString msg;
    EXPECT_EQ(net->DoSync(msg), c.result);
    EXPECT_EQ(msg.toStdString(), c.message ? std::string(c.message) : body);
    EXPECT_EQ(store.appliedResponses.size(), c.status == 200 ? 1u : 0u);
}

// The mapping is: 409 gives MRR_PROCESS_MESSAGE, 403 gives MRR_NEED_RELOGIN, 406 and 400 give
// MRR_SHOW_ERROR, and 404 gives MRR_SERVER_ERROR.
INSTANTIATE_TEST_SUITE_P(Statuses, SyncAnswer,
                         ::testing::Values(SyncStatusCase{"NotApplied", 200, 0, MRR_SHOW_ERROR,
                                                          "The service's answer could not be used; nothing was "
                                                          "changed."},
                                           SyncStatusCase{"OtherNotebook", 409, -1, MRR_PROCESS_MESSAGE},
                                           SyncStatusCase{"Forbidden", 403, -1, MRR_NEED_RELOGIN},
                                           SyncStatusCase{"NotAcceptable", 406, -1, MRR_SHOW_ERROR},
                                           SyncStatusCase{"BadRequest", 400, -1, MRR_SHOW_ERROR},
                                           SyncStatusCase{"NotFound", 404, -1, MRR_SERVER_ERROR}),
                         [](const auto& info) { return std::string(info.param.name); });

// The token names the new notebook while the document names the old one. The sync gives
// MRR_PROCESS_MESSAGE with a non-empty message, nothing is applied, and the old notebook receives
// no records.
TEST_F(CloudTest, ADatabaseBoundToAnotherNotebookGets409) {
    const int bound = bindToNotebook("Old");
    // The account opened another notebook since; the database still names the old one.
    const int opened = service.addNotebook(userId, "New", "");
    store.token = qs(service.issueToken(userId, opened));
    store.requestDocument = syncDocument(store);
    QString msg;
    EXPECT_EQ(net->DoSync(msg), MRR_PROCESS_MESSAGE);
    EXPECT_FALSE(msg.isEmpty());
    EXPECT_TRUE(store.appliedResponses.empty());
    EXPECT_EQ(service.recordCount(bound), 0u);
}

// Two databases bound to one notebook, each with its own client: the documents carry inserts, updates,
// conflicts and deletions from one to the other through the service.
TEST_F(CloudTest, TwoDevicesExchangeRecordsThroughTheService) {
    const int nb = bindToNotebook();
    // The second device copies the notebook id, uuid and mrsession value of the first, and gets
    // its own token for the same user and notebook.
    FakeNetStore other;
    other.token = qs(service.issueToken(userId, nb));
    other.notebookId = nb;
    other.notebookUuid = store.notebookUuid;
    other.mrsessionValue = store.mrsessionValue;
    auto otherNet = std::make_unique<TdmNet>(other, ServiceSettings{qs(service.baseUrl()), {}, {}});
    QString msg;

    // A uploads two new records.
    store.requestDocument =
        syncDocument(store, {{"inserts", Json::array({recordItem(1, "first"), recordItem(2, "second")})}});
    ASSERT_EQ(net->DoSync(msg), MRR_SUCCESS) << msg.toStdString();
    // The two inserts get service ids 4000 and 4001, in insert order.
    EXPECT_EQ(lastAnswer(store)["synced_client_records"], "1-4000,2-4001");

    // B, never synced, receives both.
    other.requestDocument = syncDocument(other);
    ASSERT_EQ(otherNet->DoSync(msg), MRR_SUCCESS) << msg.toStdString();
    Json answer = lastAnswer(other);
    // B has never synced, so both records arrive as server updates, and titleex is not part of
    // them.
    ASSERT_EQ(answer["server_updates"].size(), 2u);
    EXPECT_EQ(answer["server_updates"][0]["sid"], 4000);
    EXPECT_EQ(answer["server_updates"][0]["title"], "first");
    EXPECT_EQ(answer["server_updates"][1]["doc"], "encoded-second");
    EXPECT_FALSE(answer["server_updates"][0].contains("titleex"));

    // A changes record 4000 first; B's change of the same record then conflicts, and B gets A's version.
    Json changedByA = recordItem(1, "first by A");
    // Setting sid 4000 makes this an update of the service's record rather than a new insert.
    changedByA["sid"] = 4000;
    store.requestDocument = syncDocument(store, {{"updates", Json::array({changedByA})}});
    ASSERT_EQ(net->DoSync(msg), MRR_SUCCESS) << msg.toStdString();
    Json changedByB = recordItem(1, "first by B");
    changedByB["sid"] = 4000;
    other.requestDocument = syncDocument(other, {{"updates", Json::array({changedByB})}});
    ASSERT_EQ(otherNet->DoSync(msg), MRR_SUCCESS) << msg.toStdString();
    // B changed sid 4000 after A did. The answer lists "4000" as a conflict, carries A's version
    // as the update, and the service keeps A's title.
    answer = lastAnswer(other);
    EXPECT_EQ(answer["is_writeable"], true);
    EXPECT_EQ(answer["conflict_records"], "4000");
    ASSERT_EQ(answer["server_updates"].size(), 1u);
    EXPECT_EQ(answer["server_updates"][0]["title"], "first by A");
    EXPECT_EQ(service.record(nb, 4000)["title"], "first by A");

    // B deletes record 4001; A's next sync learns of it.
    other.requestDocument = syncDocument(other, {{"deletes", "4001"}});
    ASSERT_EQ(otherNet->DoSync(msg), MRR_SUCCESS) << msg.toStdString();
    store.requestDocument = syncDocument(store);
    ASSERT_EQ(net->DoSync(msg), MRR_SUCCESS) << msg.toStdString();
    answer = lastAnswer(store);
    // A's next answer reports 4001 as deleted, with no conflicts and no updates, and one record is
    // left on the service.
    EXPECT_EQ(answer["server_deletes"], "4001");
    EXPECT_EQ(answer["conflict_records"], "");
    EXPECT_TRUE(answer["server_updates"].empty());
    EXPECT_EQ(service.recordCount(nb), 1u);
}
