// Starting, reaping, cancelling and joining the background tasks' threads.
#include "NetTasks.h"

#include <algorithm>

namespace mirrel {

// Joining on destruction matters because a std::thread destroyed while still joinable ends the
// program through std::terminate.
NetTasks::~NetTasks() {
    cancelAndJoin();
}

bool NetTasks::start(std::function<void(NetCancel&)> work) {
    if (stopped_)
        return false;
    // Threads that have finished are reaped before each start, so tasks_ grows only with tasks
    // still running.
    joinFinished();
    Task task;
    // The cancel switch and the done flag are shared, so the thread's lambda keeps them alive
    // after the Task is moved into tasks_.
    task.cancel = std::make_shared<NetCancel>();
    task.done = std::make_shared<std::atomic<bool>>(false);
    task.thread = std::thread([work = std::move(work), cancel = task.cancel, done = task.done] {
        // An error escaping a thread would end the program; the tasks report their own errors.
        try {
            work(*cancel);
        } catch (...) {
        }
        // The flag is set whether work returned or threw, so joinFinished() can join the thread
        // without waiting on work.
        done->store(true);
    });
    tasks_.push_back(std::move(task));
    return true;
}

void NetTasks::cancelAndJoin() {
    stopped_ = true;
    // Every task is cancelled before any join, so the tasks wind down together instead of one
    // after another.
    for (Task& task : tasks_)
        task.cancel->cancel();
    for (Task& task : tasks_) {
        if (task.thread.joinable())
            task.thread.join();
    }
    tasks_.clear();
}

int NetTasks::running() const {
    return int(std::count_if(tasks_.begin(), tasks_.end(), [](const Task& t) { return !t.done->load(); }));
}

void NetTasks::joinFinished() {
    // The unfinished tasks are moved to the front and the finished ones to the back;
    // std::partition does not keep their order.
    const auto finished = std::partition(tasks_.begin(), tasks_.end(), [](const Task& t) { return !t.done->load(); });
    for (auto it = finished; it != tasks_.end(); ++it)
        it->thread.join();
    tasks_.erase(finished, tasks_.end());
}

} // namespace mirrel
