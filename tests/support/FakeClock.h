// A settable clock: the time in Unix seconds that a test hands to the code under test and moves on itself.
// Copies share one time, so the code keeps reading what the test sets.
#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

class FakeClock {
  public:
    explicit FakeClock(qint64 start = 1700000000) : now_(std::make_shared<qint64>(start)) {}

    qint64 now() const { return *now_; }
    void set(qint64 seconds) { *now_ = seconds; }
    void advance(qint64 seconds) { *now_ += seconds; }

    std::function<qint64()> function() const {
        return [now = now_] { return *now; };
    }

  private:
    std::shared_ptr<qint64> now_;
};
