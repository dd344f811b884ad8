// The wait of the user-interface thread for one exchange of the cloud client. The exchange runs on a worker
// thread while this thread spins an event loop that paints, runs timers and socket notifiers and delivers
// posted calls, but takes no user input: the window stays painted through a request of several seconds, and
// nothing the user does can start another one meanwhile. Keys and clicks that arrive during the wait are
// delivered once it has ended. When the loop is ended from outside (the program quits), the exchange is
// cancelled and waited for, so no worker outlives the wait.
#pragma once

#include <functional>
#include <utility>

class ExchangeWaiter {
  public:
    // cancel ends the running exchange from this thread; it is called only when the program quits mid-wait.
    explicit ExchangeWaiter(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    ExchangeWaiter(const ExchangeWaiter&) = delete;
    ExchangeWaiter& operator=(const ExchangeWaiter&) = delete;

    // Runs exchange on a worker and returns once it has ended. exchange must throw nothing.
    void run(const std::function<void()>& exchange);
    // Whether this thread is inside run(): what it handles now runs in the middle of an exchange.
    bool isWaiting() const { return waiting_ > 0; }

  private:
    std::function<void()> cancel_;
    int waiting_ = 0;
};
