// The two background operations: the check for new server data raises the flag of the database it asked
// about and of no other, starts only when due, and touches the store only on the user-interface thread; the
// client report sends its fields; both end silently without a connection and are cancelled and joined at exit.
#include "CloudTestSupport.h"

#include "MrEncrypt.h"

using namespace std::chrono_literals;

namespace {

// Used as the pumpUntil condition: true once the object has no background task left.
bool tasksSettled(TdmNet& net) {
    return net.pendingTasks() == 0;
}

} // namespace

TEST_F(CloudTest, TheCheckRaisesTheFlagWhenTheNotebookHoldsNewerData) {
    const int nb = bindToNotebook();
    service.addRecord(nb, {{"title", "from another device"}});
    // A syncedAt of 0 makes any record on the service newer than the last sync.
    store.syncedAt = 0; // never synced
    net->DoGetSyncedFlagTask();
    // The task is counted as pending as soon as DoGetSyncedFlagTask returns, before any answer
    // arrives.
    EXPECT_EQ(net->pendingTasks(), 1);
    ASSERT_TRUE(pumpUntil([&] { return tasksSettled(*net); }, 10s));
    EXPECT_EQ(store.syncFlagRaised, 1);
    EXPECT_EQ(service.lastRequest().resource, "user/records/synced/0");
    EXPECT_EQ(store.callsOffThread, 0);
}

namespace {

// change alters the store while the answer is still on its way; raised is the flag count the case
// expects afterwards.
struct MeanwhileCase {
    const char* name;
    std::function<void(FakeNetStore&)> change;
    int raised;
};

// Lets the test framework print a case by its name instead of its bytes.
void PrintTo(const MeanwhileCase& c, std::ostream* out) {
    *out << c.name;
}

class AnswerArrivingLater : public CloudTest, public ::testing::WithParamInterface<MeanwhileCase> {};

} // namespace

TEST_P(AnswerArrivingLater, RaisesTheFlagOnlyOnTheDatabaseItAskedAbout) {
    const int nb = bindToNotebook();
    service.addRecord(nb, {{"title", "new"}});
    service.script("user/records/synced", FakeService::Answer::slow(300ms));
    net->DoGetSyncedFlagTask();
    // Waits until the request has reached the service, so the change lands between the question
    // and its answer.
    ASSERT_TRUE(service.waitForRequests(1, 5s));
    GetParam().change(store);
    ASSERT_TRUE(pumpUntil([&] { return tasksSettled(*net); }, 10s));
    EXPECT_EQ(store.syncFlagRaised, GetParam().raised);
    EXPECT_EQ(store.callsOffThread, 0);
}

// Bumping session stands for opening another database, a later syncedAt for a sync made in the
// meantime, and an empty token for signing out. The last argument names each instance after its
// case.
INSTANTIATE_TEST_SUITE_P(
    Meanwhile, AnswerArrivingLater,
    ::testing::Values(MeanwhileCase{"NothingChanged", [](FakeNetStore&) {}, 1},
                      MeanwhileCase{"AnotherDatabaseOpened", [](FakeNetStore& s) { ++s.session; }, 0},
                      MeanwhileCase{"SyncedMeanwhile", [](FakeNetStore& s) { s.syncedAt = 1900000000; }, 0},
                      MeanwhileCase{"SignedOut", [](FakeNetStore& s) { s.token.clear(); }, 0}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

struct NotDueCase {
    const char* name;
    std::function<void(FakeNetStore&)> state;
};

void PrintTo(const NotDueCase& c, std::ostream* out) {
    *out << c.name;
}

class CheckNotDue : public CloudTest, public ::testing::WithParamInterface<NotDueCase> {};

} // namespace

// In each of these states, DoGetSyncedFlagTask neither queues a task nor sends a request.
TEST_P(CheckNotDue, StartsNoTaskAndSendsNothing) {
    bindToNotebook();
    GetParam().state(store);
    net->DoGetSyncedFlagTask();
    EXPECT_EQ(net->pendingTasks(), 0);
    EXPECT_EQ(service.requestCount(), 0u);
}

// A token of 100 't' characters is treated like no token at all.
INSTANTIATE_TEST_SUITE_P(
    States, CheckNotDue,
    ::testing::Values(NotDueCase{"SignedOut", [](FakeNetStore& s) { s.token.clear(); }},
                      NotDueCase{"TokenOf100", [](FakeNetStore& s) { s.token = QString(100, QLatin1Char('t')); }},
                      NotDueCase{"NoNotebook", [](FakeNetStore& s) { s.notebookId = 0; }},
                      NotDueCase{"FlagAlreadyRaised", [](FakeNetStore& s) { s.needsSync = true; }}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

struct CheckAnswerCase {
    const char* name;
    int status;
    const char* body;
    MrActionResult result;
};

void PrintTo(const CheckAnswerCase& c, std::ostream* out) {
    *out << c.name;
}

class CheckAnswer : public CloudTest, public ::testing::WithParamInterface<CheckAnswerCase> {};

} // namespace

// GetSyncedFlag runs synchronously with a scripted answer. A zero count, a 404 or a 403 ends in
// MRR_SUCCESS, and a body without counts or a 500 ends in MRR_SHOW_ERROR, but none of them raises
// the flag.
TEST_P(CheckAnswer, LeavesTheFlagAlone) {
    bindToNotebook();
    service.script("user/records/synced", FakeService::Answer::reply(GetParam().status, GetParam().body));
    QString msg;
    EXPECT_EQ(net->GetSyncedFlag(msg), GetParam().result);
    EXPECT_EQ(store.syncFlagRaised, 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, CheckAnswer,
                         ::testing::Values(CheckAnswerCase{"CountsZero", 200, R"({"counts":0})", MRR_SUCCESS},
                                           CheckAnswerCase{"NotFound", 404, R"({"counts":3})", MRR_SUCCESS},
                                           CheckAnswerCase{"Forbidden", 403, "Sign in again", MRR_SUCCESS},
                                           CheckAnswerCase{"NoCounts", 200, R"({"count":3})", MRR_SHOW_ERROR},
                                           CheckAnswerCase{"ServerError", 500, R"({"counts":3})", MRR_SHOW_ERROR}),
                         [](const auto& info) { return std::string(info.param.name); });

// The form must hold exactly uuid, version, from and os, in that order. The uuid is the
// 22-character machine id, and no Authorization header is sent.
TEST_F(CloudTest, TheReportSendsMachineAndVersionWithoutAToken) {
    bindToNotebook(); // a signed-in database must not lend its token to the report
    net->DoReportTask(QStringLiteral("2.3.4"));
    ASSERT_TRUE(pumpUntil([&] { return tasksSettled(*net); }, 10s));
    const FakeService::Request r = service.lastRequest();
    EXPECT_EQ(r.resource, "noauth/client");
    EXPECT_EQ(
        r.form,
        (FakeService::Fields{
            {"uuid", MrEncrypt::GetMachineId().toStdString()}, {"version", "2.3.4"}, {"from", "10"}, {"os", "1"}}));
    EXPECT_EQ(r.form[0].second.size(), 22u);
    EXPECT_FALSE(r.hasHeader("Authorization"));
    EXPECT_TRUE(log.contains(QStringLiteral("Report sent")));
}

TEST_F(CloudTest, WithoutAConnectionTheBackgroundOperationsEndSilently) {
    bindToNotebook();
    // closedPort gives a port that nothing listens on, so every request fails to connect.
    auto offline = makeNet("http://127.0.0.1:" + std::to_string(closedPort()) + "/b");
    offline->DoGetSyncedFlagTask();
    offline->DoReportTask(QStringLiteral("1.0"));
    ASSERT_TRUE(pumpUntil([&] { return tasksSettled(*offline); }, 10s));
    EXPECT_EQ(store.syncFlagRaised, 0);
    QString msg;
    // Even with a failed connection, the synchronous Report returns MRR_SUCCESS; the failure shows
    // only in the log lines checked below.
    EXPECT_EQ(offline->Report(QStringLiteral("1.0"), msg), MRR_SUCCESS);
    EXPECT_TRUE(log.contains(QStringLiteral("Report occures error : REST request failed: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("GetSyncedFlag occures error : REST request failed: ")));
}

TEST_F(CloudTest, ExitCancelsAndJoinsTasksWaitingOnASlowAnswer) {
    const int nb = bindToNotebook();
    service.addRecord(nb, {{"title", "new"}});
    // Both answers are held back for 30 seconds, far longer than the 2 seconds allowed for
    // teardown.
    service.script("user/records/synced", FakeService::Answer::slow(30s));
    service.script("noauth/client", FakeService::Answer::reply(200, "ok").after(30s));
    net->DoGetSyncedFlagTask();
    net->DoReportTask(QStringLiteral("1.0"));
    ASSERT_TRUE(service.waitForRequests(2, 5s));

    const auto start = std::chrono::steady_clock::now();
    // Destroying the object must cancel both waiting tasks and join them quickly, rather than
    // waiting for the answers.
    net.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    // Runs any work already queued for the user-interface thread, so that a late flag update would
    // show up in the check below.
    QCoreApplication::processEvents();
    EXPECT_EQ(store.syncFlagRaised, 0);
}
