// The slot of the store's long work: handing a piece to the runner, lending the connection to the worker
// meanwhile, and turning a cancelled piece into WorkCancelled.
#include "data/WorkSlot.h"

#include "sql/SqlDatabase.h"

#include <exception>
#include <stdexcept>

namespace mirrel {

// The lock keeps run from clearing work_ between the null check and the cancel; with no work under
// way this does nothing.
void WorkSlot::cancel() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (work_ != nullptr)
        work_->cancel();
}

bool WorkSlot::isCancelled() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return work_ != nullptr && work_->isCancelled();
}

void WorkSlot::run(StoreTask task, SqlDatabase& connection, const std::function<void(WorkControl&)>& work,
                   const std::function<void()>& afterEnd) {
    // Checked before anything is touched, so a refused call leaves the running piece's control,
    // flags and connection as they were.
    if (busy_)
        throw std::logic_error("the store is busy with other work");
    WorkControl control(task);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // control lives on run's stack; work_ points to it only until the slot is freed below, so
        // cancel from another thread never reaches a dead control.
        work_ = &control;
    }
    busy_ = true;
    lastCancelled_ = false;
    connection.setCancelFlag(&control.cancelFlag());
    std::exception_ptr failure;
    // Runs on the runner's thread: the claim binds the connection to that thread, and the
    // exception is caught so that release always follows.
    const auto body = [&] {
        connection.claim();
        try {
            work(control);
        } catch (...) {
            failure = std::current_exception();
        }
        connection.release();
    };
    if (runner_)
        runner_(control, body);
    else
        body();
    // The slot is freed before afterEnd runs, so afterEnd finds busy() false.
    connection.setCancelFlag(nullptr);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        work_ = nullptr;
    }
    busy_ = false;

    if (afterEnd)
        afterEnd();
    if (failure) {
        // Any exception from a cancelled piece becomes WorkCancelled, whatever its type.
        if (control.isCancelled()) {
            lastCancelled_ = true;
            throw WorkCancelled();
        }
        std::rethrow_exception(failure);
    }
}

} // namespace mirrel
