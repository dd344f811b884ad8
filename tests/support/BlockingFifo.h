// A FIFO that nothing writes to: opening it for reading waits for a writer, so code that opens what a record
// or a drop names hangs on it. So that such a fault fails a test instead of hanging it, a watcher thread
// becomes the writer when a reader has waited longer than the patience given: the reader then sees an empty
// file, and unblocked() tells that it happened.
#pragma once

#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

class BlockingFifo {
  public:
    explicit BlockingFifo(const QString& path, std::chrono::milliseconds patience = std::chrono::seconds(5))
        : path_(QFile::encodeName(path)) {
        made_ = ::mkfifo(path_.constData(), 0600) == 0;
        watcher_ = std::thread([this, patience] { watch(patience); });
    }

    ~BlockingFifo() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        watcher_.join();
        ::unlink(path_.constData());
    }

    BlockingFifo(const BlockingFifo&) = delete;
    BlockingFifo& operator=(const BlockingFifo&) = delete;

    bool made() const { return made_; }
    // Whether a reader waited on the FIFO past the patience.
    bool unblocked() const { return unblocked_; }

  private:
    void watch(std::chrono::milliseconds patience) {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_) {
            if (wake_.wait_for(lock, patience, [this] { return stop_; }))
                return;
            // Opening for writing without waiting succeeds only while a reader has the FIFO open.
            const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                unblocked_ = true;
                ::close(fd);
            }
        }
    }

    QByteArray path_;
    bool made_ = false;
    std::atomic<bool> unblocked_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread watcher_;
};
