// The exchange runner: an interactive operation whose exchange runs on another thread still reads and writes
// the store on the calling thread only, before and after the exchange; a cancel from another thread ends the
// exchange at once and refuses the later ones; a second exchange asked for while one runs is refused; and the
// answers of the background tasks wait while they are held, then apply in order.
#include "CloudTestSupport.h"

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Runs each exchange on a thread of its own and waits for it, as the window does.
struct WorkerRunner {
    std::atomic<int> runs{0};
    std::thread::id lastThread;

    void operator()(const std::function<void()>& exchange) {
        ++runs;
        std::thread worker([&] {
            lastThread = std::this_thread::get_id();
            exchange();
        });
        worker.join();
    }
};

} // namespace

TEST_F(CloudTest, OperationsOnAWorkerRunnerTouchTheStoreOnTheCallingThreadOnly) {
    const int nb = bindToNotebook();
    service.addRecord(nb, {{"title", "from another device"}});
    store.requestDocument = syncDocument(store);
    WorkerRunner runner;
    net->setExchangeRunner([&runner](const std::function<void()>& exchange) { runner(exchange); });

    QString msg;
    EXPECT_EQ(net->DoSync(msg), MRR_SUCCESS) << msg.toStdString();
    ASSERT_EQ(store.appliedResponses.size(), 1u);
    EXPECT_EQ(net->GetNotebooks(msg), MRR_SUCCESS);
    EXPECT_EQ(net->ClientDataSetNotebooks().recordCount(), 1);
    EXPECT_EQ(net->CreateNotebook(QStringLiteral("Second"), QStringLiteral("d"), msg), MRR_SUCCESS);
    EXPECT_EQ(runner.runs, 3);
    EXPECT_NE(runner.lastThread, std::this_thread::get_id());
    EXPECT_EQ(store.callsOffThread, 0);
    // The exchange's log lines reach the sink on the calling thread too, after the exchange.
    EXPECT_TRUE(log.contains(QStringLiteral("POST user/notebooks: status 200")));
}

TEST_F(CloudTest, ACancelFromAnotherThreadEndsTheWaitingExchangeAndRefusesTheNextOnes) {
    bindToNotebook();
    store.requestDocument = syncDocument(store);
    service.script("user/records/sync", FakeService::Answer::slow(5s));
    net->setExchangeRunner([this](const std::function<void()>& exchange) {
        std::thread worker(exchange);
        ASSERT_TRUE(service.waitForRequests(1, 5s));
        net->cancelExchanges();
        worker.join();
    });

    const auto started = std::chrono::steady_clock::now();
    QString msg;
    EXPECT_EQ(net->DoSync(msg), MRR_SHOW_ERROR);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_TRUE(msg.startsWith(QStringLiteral("REST request failed: "))) << msg.toStdString();
    EXPECT_TRUE(store.appliedResponses.empty());

    net->setExchangeRunner(nullptr);
    EXPECT_EQ(net->GetComments(msg), MRR_SHOW_ERROR);
    EXPECT_EQ(service.requestCount(), 1u);
}

TEST_F(CloudTest, AnExchangeAskedForWhileAnotherWaitsIsRefusedAndARunnerThatSkipsIsAnError) {
    bindToNotebook();
    QString inner;
    MrActionResult innerResult = MRR_SUCCESS;
    net->setExchangeRunner([&](const std::function<void()>& exchange) {
        // What a window's wait loop could run meanwhile: another operation on the same client.
        innerResult = net->GetComments(inner);
        exchange();
    });
    QString msg;
    EXPECT_EQ(net->GetNotebooks(msg), MRR_SUCCESS);
    EXPECT_EQ(innerResult, MRR_SHOW_ERROR);
    EXPECT_TRUE(inner.contains(QStringLiteral("still running"))) << inner.toStdString();
    EXPECT_EQ(service.requestCount("user/comments/"), 0u);

    net->setExchangeRunner([](const std::function<void()>&) {});
    EXPECT_EQ(net->GetNotebooks(msg), MRR_SHOW_ERROR);
    EXPECT_EQ(service.requestCount("user/notebooks/list/client"), 1u);
}

TEST_F(CloudTest, HeldTaskAnswersWaitAndApplyOnRelease) {
    const int nb = bindToNotebook();
    service.addRecord(nb, {{"title", "new"}});
    net->holdTaskResults(true);
    net->DoGetSyncedFlagTask();
    ASSERT_TRUE(service.waitForRequests(1, 5s));
    // The answer arrives and is posted back, but waits.
    pumpUntil([] { return false; }, 500ms);
    EXPECT_EQ(store.syncFlagRaised, 0);
    EXPECT_EQ(net->pendingTasks(), 1);

    net->holdTaskResults(false);
    EXPECT_EQ(store.syncFlagRaised, 1);
    EXPECT_EQ(net->pendingTasks(), 0);
    EXPECT_EQ(store.callsOffThread, 0);
}
