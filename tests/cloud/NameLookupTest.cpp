// A host name that takes long to look up: stopping the background tasks and a request's connect time-out
// end within their own limits, without waiting for the look-up. The look-up never leaves the machine (see
// SlowLookup.h).
#include "CloudTestSupport.h"
#include "NetCancel.h"
#include "NetError.h"
#include "SlowLookup.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kSlowBase = std::string("https://api") + slowlookup::kSlowDomain + "/b";

class NameLookup : public CloudTest {
  protected:
    NameLookup() { slowlookup::setDelay(10s); }
    ~NameLookup() override {
        // The resolver threads left behind finish before the next test, so no look-up outlives its test.
        EXPECT_TRUE(slowlookup::releaseAll(5s));
    }

    static bool lookupStarted() {
        return pumpUntil([] { return slowlookup::inProgress() > 0; }, 5s);
    }
};

TEST_F(NameLookup, StoppingTheBackgroundTasksDoesNotWaitForIt) {
    auto slow = makeNet(kSlowBase);
    slow->DoReportTask(QStringLiteral("1.0"));
    ASSERT_TRUE(lookupStarted());

    const auto started = Clock::now();
    slow->stopTasks();
    EXPECT_LT(Clock::now() - started, 1500ms);
    EXPECT_EQ(slowlookup::inProgress(), 1) << "the look-up is still running on its own";
}

TEST_F(NameLookup, TheConnectTimeOutEndsTheRequestWhileItRuns) {
    mirrel::NetHttp http;
    mirrel::NetRequest request;
    request.resource = "noauth/client";
    request.connectTimeoutMs = 300;
    const auto started = Clock::now();
    try {
        http.execute(kSlowBase, request);
        ADD_FAILURE() << "the request did not fail";
    } catch (const mirrel::NetError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(
            QStringLiteral("no connection to the service within 300 ms (time-out)")))
            << e.what();
    }
    EXPECT_LT(Clock::now() - started, 2s);
    EXPECT_EQ(slowlookup::inProgress(), 1);

    // The transport is usable again at once.
    request.resource = "noauth/captcha";
    const mirrel::NetResponse answer = http.execute(service.baseUrl(), request);
    EXPECT_EQ(service.requestCount(), 1u);
    EXPECT_GT(answer.status, 0);
}

} // namespace
