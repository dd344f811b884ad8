// The cancel switch: the flag and the wake-up of a transfer that waits on the network.
#include "NetCancel.h"

#include "CurlLibrary.h"

namespace mirrel {

void NetCancel::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    // The wake-up is made under the lock, so the transport cannot free the handle in between. A handle is only
    // attached once the library is loaded.
    if (multi_)
        curlLibrary().multi_wakeup(static_cast<CURLM*>(multi_));
}

void NetCancel::reset() {
    std::lock_guard lock(mutex_);
    cancelled_ = false;
}

bool NetCancel::cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

void NetCancel::attach(void* multiHandle) {
    std::lock_guard lock(mutex_);
    multi_ = multiHandle;
}

void NetCancel::detach() {
    std::lock_guard lock(mutex_);
    multi_ = nullptr;
}

} // namespace mirrel
