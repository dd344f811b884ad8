// The store's long work: what the thread that waits for a piece of work and the worker that does it share
// (a cancel flag and the progress), and the runner that the window hands the store so that such work leaves
// its thread. A piece of work is every store step whose cost grows with the database or with outside input:
// opening a database and loading its list, a re-key, the sync documents, CSV import and export.
//
// (1) A runner returns only once the work has ended, whichever thread ran it; the work never outlives it.
// (2) cancel() may be called from any thread, any number of times. The work stops at its next check (between
//     entries, or inside a statement through the connection's progress handler), rolls back what it wrote and
//     ends with WorkCancelled. Work that has committed is kept: a cancel that comes after the commit changes
//     nothing.
// (3) The progress is read from any thread; it says how far the work is, never what it holds.
#pragma once

#include "text/UserText.h"

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <stdexcept>

namespace mirrel {

// What a piece of work does, for the busy overlay and for what a cancelled one tells the user.
enum class StoreTask {
    Open,        // opening or creating a database, and loading its list
    Rekey,       // changing or removing a database's password
    SyncRequest, // writing the sync request document
    SyncApply,   // applying the service's sync answer
    Reload,      // reading the list again after a change of every record
    Import,      // CSV import
    Export,      // CSV export
    Records,     // deleting or changing many records at once
    Save,        // writing the whole open database to its file again, or to another
    Visit,       // writing the visit time of a record whose row is long
};

// The end of a piece of work that was cancelled: nothing it wrote stays.
class WorkCancelled : public std::runtime_error {
  public:
    WorkCancelled() : std::runtime_error(userText("the work was cancelled")) {}
};

class WorkControl {
  public:
    explicit WorkControl(StoreTask task) : task_(task) {}
    WorkControl(const WorkControl&) = delete;
    WorkControl& operator=(const WorkControl&) = delete;

    StoreTask task() const { return task_; }

    void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return cancelled_.load(std::memory_order_relaxed); }
    // The flag the connection's progress handler reads.
    const std::atomic<bool>& cancelFlag() const { return cancelled_; }
    // The worker's check between steps: throws WorkCancelled once cancel() was called.
    void check() const {
        if (isCancelled())
            throw WorkCancelled();
    }

    // done of total steps; a total of 0 means the count is not known (yet).
    void setProgress(qint64 done, qint64 total) {
        total_.store(total, std::memory_order_relaxed);
        done_.store(done, std::memory_order_relaxed);
    }
    qint64 done() const { return done_.load(std::memory_order_relaxed); }
    qint64 total() const { return total_.load(std::memory_order_relaxed); }

  private:
    const StoreTask task_;
    std::atomic<bool> cancelled_{false};
    std::atomic<qint64> done_{0};
    std::atomic<qint64> total_{0};
};

// Runs work and returns once it has ended; work catches nothing and throws nothing (the store wraps it).
using WorkRunner = std::function<void(WorkControl& control, const std::function<void()>& work)>;

} // namespace mirrel
