// The data module's long work: the wrapper that hands a piece of work to the runner, lends the connection to
// the worker meanwhile, and turns a cancelled piece into WorkCancelled.
#include "TdmDb.h"

#include <exception>
#include <stdexcept>

void TdmDb::cancelWork() {
    const std::lock_guard<std::mutex> lock(workMutex_);
    if (work_ != nullptr)
        work_->cancel();
}

bool TdmDb::isWorkCancelled() const {
    const std::lock_guard<std::mutex> lock(workMutex_);
    return work_ != nullptr && work_->isCancelled();
}

void TdmDb::runWork(mirrel::StoreTask task, const std::function<void(mirrel::WorkControl&)>& work) {
    if (busy_)
        throw std::logic_error("the store is busy with other work");
    mirrel::WorkControl control(task);
    {
        const std::lock_guard<std::mutex> lock(workMutex_);
        work_ = &control;
    }
    busy_ = true;
    lastWorkCancelled_ = false;
    connection_.setCancelFlag(&control.cancelFlag());
    std::exception_ptr failure;
    const auto body = [&] {
        connection_.claim();
        try {
            work(control);
        } catch (...) {
            failure = std::current_exception();
        }
        connection_.release();
    };
    if (runner_)
        runner_(control, body);
    else
        body();
    connection_.setCancelFlag(nullptr);
    {
        const std::lock_guard<std::mutex> lock(workMutex_);
        work_ = nullptr;
    }
    busy_ = false;

    // The flag that waited for the work, unless the work opened another database or synced this one.
    if (const auto flag = std::exchange(syncFlagAfterWork_, std::nullopt);
        flag && flag->session == databaseSession_ && flag->syncedAt == synced_at()) {
        try {
            ShowSyncFlag(flag->synced);
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("Raising the sync flag failed: ") + QString::fromUtf8(e.what()));
        }
    }
    if (failure) {
        // Whatever stopped a cancelled piece (an interrupted statement, the check between steps) is the cancel.
        if (control.isCancelled()) {
            lastWorkCancelled_ = true;
            throw mirrel::WorkCancelled();
        }
        std::rethrow_exception(failure);
    }
}
