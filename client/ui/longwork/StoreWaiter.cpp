// The worker thread, the event loop and the progress of the wait for the store's work.
#include "longwork/StoreWaiter.h"

#include "longwork/InputGate.h"
#include "overlays/LayoutWaiter.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QMetaObject>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// What the waiting thread and the worker of one run share.
struct StoreWaiter::Run {
    mirrel::WorkControl* control = nullptr;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;

    bool waitFor(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mutex);
        return ended.wait_for(lock, limit, [this] { return done; });
    }
    void waitForEnd() {
        std::unique_lock<std::mutex> lock(mutex);
        ended.wait(lock, [this] { return done; });
    }
};

StoreWaiter::StoreWaiter(QWidget& window, LayoutWaiter& overlay, std::function<QString(const QString&)> translate,
                         std::function<bool()> refuse, std::function<bool()> keepInput)
    : QObject(&window), window_(window), overlay_(overlay), translate_(std::move(translate)),
      refuse_(std::move(refuse)), keepInput_(std::move(keepInput)) {}

StoreWaiter::~StoreWaiter() = default;

QString StoreWaiter::TaskText(mirrel::StoreTask task) {
    switch (task) {
    case mirrel::StoreTask::Open:
        return QStringLiteral("Opening the database...");
    case mirrel::StoreTask::Rekey:
        return QStringLiteral("Changing the database password...");
    case mirrel::StoreTask::SyncRequest:
        return QStringLiteral("Preparing the sync...");
    case mirrel::StoreTask::SyncApply:
        return QStringLiteral("Applying the sync...");
    case mirrel::StoreTask::Reload:
        return QStringLiteral("Reading the records...");
    case mirrel::StoreTask::Import:
        return QStringLiteral("Importing records...");
    case mirrel::StoreTask::Export:
        return QStringLiteral("Exporting records...");
    case mirrel::StoreTask::Records:
        return QStringLiteral("Changing the records...");
    case mirrel::StoreTask::Save:
        return QStringLiteral("Saving the database...");
    case mirrel::StoreTask::Visit:
        return QStringLiteral("Saving the record...");
    }
    return QString();
}

QString StoreWaiter::progressText(const mirrel::WorkControl& control) const {
    QString text = translate_(TaskText(control.task()));
    const qint64 done = control.done();
    const qint64 total = control.total();
    const QLocale locale;
    if (total > 0)
        text +=
            QLatin1Char('\n') +
            translate_(QStringLiteral("%1 of %2")).arg(locale.toString(std::min(done, total)), locale.toString(total));
    else if (done > 0)
        text += QLatin1Char('\n') + locale.toString(done);
    return text;
}

void StoreWaiter::run(mirrel::WorkControl& control, const std::function<void()>& work) {
    if (refuse_ && refuse_())
        control.cancel();
    auto state = std::make_shared<Run>();
    state->control = &control;
    const std::shared_ptr<Run> outer = std::exchange(current_, state);
    ++waiting_;

    const bool overlayWasShown = overlay_.isVisible();
    const QString overlayText = overlay_.text();
    QElapsedTimer running;
    running.start();
    // Work that ends at once leaves no shade flickering over the window; longer work shows it, and later how
    // far it is.
    QTimer progress;
    progress.setInterval(kOverlayAfterMs);
    QObject::connect(&progress, &QTimer::timeout, [&] {
        if (!overlay_.isVisible())
            overlay_.showWaiter(true);
        if (running.elapsed() >= kProgressAfterMs)
            overlay_.setText(progressText(control));
    });
    progress.start();

    {
        const InputGate gate(&window_, keepInput_);
        QEventLoop loop;
        std::thread worker([&loop, &work, state] {
            work();
            {
                const std::lock_guard<std::mutex> lock(state->mutex);
                state->done = true;
            }
            state->ended.notify_all();
            // Queued, so a quit that comes before the loop runs is not lost; the loop outlives the worker.
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        if (!state->waitFor(std::chrono::milliseconds(0)))
            loop.exec();
        if (!state->waitFor(std::chrono::milliseconds(0))) {
            // Only the program's quit ends the loop early: the work gets a little time, then it is cancelled.
            if (!state->waitFor(std::chrono::milliseconds(kQuitWaitMs)))
                control.cancel();
        }
        worker.join();
    }

    progress.stop();
    overlay_.setText(overlayText);
    // The overlay of an exchange that this work is part of stays.
    overlay_.showWaiter(overlayWasShown);
    current_ = outer;
    --waiting_;
    emit workEnded();
}

void StoreWaiter::cancel() {
    if (current_)
        current_->control->cancel();
}

void StoreWaiter::cancelAndWait() {
    if (!current_)
        return;
    current_->control->cancel();
    current_->waitForEnd();
}
