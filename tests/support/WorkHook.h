// A test's hand inside the store's long work: a trigger on the records calls back once the nth record of the
// work is written (inserted, or updated when asked), on the thread that writes it, so that a test can cancel the
// work, or hold it, at a point it names however fast the machine is. The hook lives on the connection open when
// it is made.
#pragma once

#include "data/TdmDb.h"
#include "sql/SqlCipher.h"
#include "sql/SqlDatabase.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

class RecordHook {
  public:
    enum class Write { Insert, Update };

    RecordHook(mirrel::SqlDatabase& connection, int nth, std::function<void()> action, Write write = Write::Insert)
        : action_(std::move(action)) {
        sqlite3_create_function_v2(
            connection.handle(), "test_hook", 0, SQLITE_UTF8, this,
            [](sqlite3_context* context, int, sqlite3_value**) {
                static_cast<RecordHook*>(sqlite3_user_data(context))->action_();
                sqlite3_result_null(context);
            },
            nullptr, nullptr, nullptr);
        connection.executeScript(
            QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS hook_count (n INTEGER);"
                           "DELETE FROM hook_count; INSERT INTO hook_count VALUES (0);"
                           "DROP TRIGGER IF EXISTS temp.hook;"
                           "CREATE TEMP TRIGGER hook AFTER %2 ON main.records BEGIN "
                           "UPDATE hook_count SET n = n + 1; "
                           "SELECT test_hook() WHERE (SELECT n FROM hook_count) = %1; END;")
                .arg(nth)
                .arg(write == Write::Insert ? QStringLiteral("INSERT") : QStringLiteral("UPDATE")));
    }
    RecordHook(const RecordHook&) = delete;
    RecordHook& operator=(const RecordHook&) = delete;

  private:
    std::function<void()> action_;
};

// Holds the store's work at its nth record written until the test releases it or the work is cancelled, as a
// long piece of work would take its time there. A hold that nothing ends gives up after kLongest, so that a
// window that cannot answer while its work runs fails its test instead of hanging it.
class WorkHold {
  public:
    WorkHold(TdmDb& db, int nth, RecordHook::Write write = RecordHook::Write::Insert)
        : db_(db), hook_(db.FDConnectionData(), nth, std::bind(&WorkHold::hold, this), write) {}

    // Whether the worker waits at the record now.
    bool isHeld() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return held_;
    }
    // Whether the worker came to the record and has gone on since.
    bool isPast() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return past_;
    }
    void release() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

  private:
    static constexpr std::chrono::seconds kLongest{20};

    void hold() {
        std::unique_lock<std::mutex> lock(mutex_);
        held_ = true;
        const auto giveUp = std::chrono::steady_clock::now() + kLongest;
        // The cancel is a flag the work reads; it is looked at now and then.
        while (!released_ && !db_.isWorkCancelled() && std::chrono::steady_clock::now() < giveUp)
            changed_.wait_for(lock, std::chrono::milliseconds(5));
        held_ = false;
        past_ = true;
    }

    TdmDb& db_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool past_ = false;
    bool released_ = false;
    RecordHook hook_;
};
