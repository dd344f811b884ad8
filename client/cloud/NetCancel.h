// A cancel switch for one transport: any thread may pull it, and a transfer waiting on the network wakes up
// at once and ends with an error. The background tasks hold one each, so that the program can stop them at
// exit without waiting for their time-outs.
#pragma once

#include <mutex>

namespace mirrel {

class NetCancel {
  public:
    void cancel();
    bool cancelled() const;
    // Lets the next transfer run; only between transfers.
    void reset();

  private:
    friend class NetHttp;
    // The transport registers the multi handle it waits on while it exists, so that cancel() can wake it.
    void attach(void* multiHandle);
    void detach();

    mutable std::mutex mutex_;
    bool cancelled_ = false;
    void* multi_ = nullptr;
};

} // namespace mirrel
