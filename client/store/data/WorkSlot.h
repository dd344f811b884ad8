// The slot of the store's long work: the one piece of work under way, the runner that takes it off the data
// module's thread, and the cancel that any thread may send it.
//
// (1) One piece at a time: run while busy() throws std::logic_error ("busy") and touches nothing.
// (2) From run's start to its end (busy()) the worker alone uses the connection: the worker claims it for the
//     work's length, so another thread's call on it throws, and the data module's thread calls no operation
//     of the store but isBusy, cancelWork and the calls that wait for the work's end.
// (3) The work's exception passes to run's caller once the worker has ended and the slot is free again; any
//     exception of a cancelled piece (an interrupted statement, the check between steps) is WorkCancelled, and
//     lastCancelled() says so until the next piece starts.
#pragma once

#include "data/StoreWork.h"

#include <functional>
#include <mutex>

namespace mirrel {

class SqlDatabase;

class WorkSlot {
  public:
    // Hands every piece of work to runner; an empty runner runs it in place.
    void setRunner(WorkRunner runner) { runner_ = std::move(runner); }
    bool busy() const { return busy_; }
    // Any thread: cancels the work under way, if any.
    void cancel();
    // Any thread: whether the work under way has been cancelled.
    bool isCancelled() const;
    // Whether the last piece ended cancelled.
    bool lastCancelled() const { return lastCancelled_; }
    // Forgets the last piece's cancel, for an operation that may end before its work starts.
    void clearLastCancelled() { lastCancelled_ = false; }

    // Runs work(control) through the runner as a piece of task, lending it connection; afterEnd runs on this
    // thread once the worker has ended and the slot is free, before the work's exception passes on.
    void run(StoreTask task, SqlDatabase& connection, const std::function<void(WorkControl&)>& work,
             const std::function<void()>& afterEnd);

  private:
    WorkRunner runner_;
    bool busy_ = false;
    bool lastCancelled_ = false;
    mutable std::mutex mutex_;
    WorkControl* work_ = nullptr;
};

} // namespace mirrel
