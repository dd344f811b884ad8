// The threads of the background operations. Each task gets its own cancel switch and runs a function that
// may only talk HTTP on a transport of its own; it hands its result back to the user-interface thread itself.
//
// (1) A task is started only from the user-interface thread, which also owns this object.
// (2) Finished tasks are joined when the next one starts; cancelAndJoin() stops every running task at once
//     and waits for them, after which no task starts any more.
#pragma once

#include "NetCancel.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace mirrel {

class NetTasks {
  public:
    NetTasks() = default;
    ~NetTasks();
    NetTasks(const NetTasks&) = delete;
    NetTasks& operator=(const NetTasks&) = delete;

    // Runs work on a new thread; false (nothing started) after cancelAndJoin().
    bool start(std::function<void(NetCancel&)> work);
    void cancelAndJoin();
    // Tasks whose threads have not yet returned.
    int running() const;

  private:
    struct Task {
        std::thread thread;
        std::shared_ptr<NetCancel> cancel;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void joinFinished();

    std::vector<Task> tasks_;
    bool stopped_ = false;
};

} // namespace mirrel
