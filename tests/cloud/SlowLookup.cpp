// The slow resolver: getaddrinfo defined by the test program, in front of the C library's.
#include "SlowLookup.h"

#include <dlfcn.h>
#include <netdb.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

namespace {

// This mutex guards delay, waiting and releases. The condition variable changed wakes both the
// waiting look-ups and releaseAll.
std::mutex mutex;
std::condition_variable changed;
std::chrono::milliseconds delay{10000};
int waiting = 0;
unsigned releases = 0;

// True only for a name longer than kSlowDomain that ends with it. For example,
// "a.slow-lookup.invalid" is slow, but the bare suffix and a null node are not.
bool isSlow(const char* node) {
    if (node == nullptr)
        return false;
    const std::size_t n = std::strlen(node);
    const std::size_t d = std::strlen(slowlookup::kSlowDomain);
    return n > d && std::strcmp(node + n - d, slowlookup::kSlowDomain) == 0;
}

using GetAddrInfo = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

} // namespace

namespace slowlookup {

void setDelay(std::chrono::milliseconds value) {
    std::lock_guard lock(mutex);
    delay = value;
}

int inProgress() {
    std::lock_guard lock(mutex);
    return waiting;
}

// Raising the releases counter changes the value each waiting look-up remembered, so every one of
// them wakes. The call then waits until waiting reaches 0 or the timeout passes.
bool releaseAll(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex);
    ++releases;
    changed.notify_all();
    return changed.wait_for(lock, timeout, [] { return waiting == 0; });
}

} // namespace slowlookup

// Names that are not slow go to the next getaddrinfo found with RTLD_NEXT, looked up once. Slow
// names wait for the delay or a release, then return EAI_NONAME. The notify_all after --waiting
// wakes releaseAll's wait.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** res) {
    if (!isSlow(node)) {
        static const auto next = reinterpret_cast<GetAddrInfo>(dlsym(RTLD_NEXT, "getaddrinfo"));
        return next != nullptr ? next(node, service, hints, res) : EAI_SYSTEM;
    }
    std::unique_lock lock(mutex);
    ++waiting;
    const unsigned release = releases;
    changed.wait_for(lock, delay, [release] { return releases != release; });
    --waiting;
    changed.notify_all();
    return EAI_NONAME;
}
