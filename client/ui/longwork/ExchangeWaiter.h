// The wait of the user-interface thread for one exchange of the cloud client. The exchange runs on a worker
// thread while this thread spins an event loop that paints, runs timers and socket notifiers, delivers posted
// calls and serves the tray and its menu, but the window takes no input (InputGate): it stays painted through
// a request of several seconds, and nothing the user does in it can start another one meanwhile. When the
// loop is ended from outside (the program quits), the exchange is cancelled and waited for, so no worker
// outlives the wait.
#pragma once

#include <functional>
#include <utility>

class QWidget;

class ExchangeWaiter {
  public:
    // window takes no input during the wait; keepInput tells whether what it was given meanwhile is still its own
    // once the wait ends. cancel ends the running exchange from this thread; it is called only when the program
    // quits mid-wait.
    ExchangeWaiter(QWidget* window, std::function<bool()> keepInput, std::function<void()> cancel)
        : window_(window), keepInput_(std::move(keepInput)), cancel_(std::move(cancel)) {}
    ExchangeWaiter(const ExchangeWaiter&) = delete;
    ExchangeWaiter& operator=(const ExchangeWaiter&) = delete;

    // Runs exchange on a worker and returns once it has ended. exchange must throw nothing.
    void run(const std::function<void()>& exchange);
    // Whether this thread is inside run(): what it handles now runs in the middle of an exchange.
    bool isWaiting() const { return waiting_ > 0; }

  private:
    QWidget* window_;
    std::function<bool()> keepInput_;
    std::function<void()> cancel_;
    int waiting_ = 0;
};
