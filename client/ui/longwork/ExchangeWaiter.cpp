// The worker thread and the event loop of the wait for an exchange.
#include "longwork/ExchangeWaiter.h"

#include "longwork/InputGate.h"

#include <QEventLoop>
#include <QMetaObject>

#include <atomic>
#include <thread>

void ExchangeWaiter::run(const std::function<void()>& exchange) {
    const InputGate gate(window_, keepInput_);
    QEventLoop loop;
    std::atomic<bool> done{false};
    ++waiting_;
    std::thread worker([&] {
        exchange();
        done.store(true);
        // Queued, so a quit that comes before the loop runs is not lost; the loop outlives the worker.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    if (!done.load())
        loop.exec();
    // Only the program's quit ends the loop early: the exchange has no one left to answer.
    if (!done.load() && cancel_)
        cancel_();
    worker.join();
    --waiting_;
}
