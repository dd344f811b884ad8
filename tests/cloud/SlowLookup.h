// A name resolver that never answers in time, for the look-up tests. The test program defines getaddrinfo
// itself, so libcurl's resolver thread calls this one: a host under kSlowDomain is never looked up anywhere,
// the call only waits (for the delay, or until released) and then fails; every other name goes to the C
// library. Nothing leaves the machine.
#pragma once

#include <chrono>

namespace slowlookup {

inline constexpr const char* kSlowDomain = ".slow-lookup.invalid";

// How long a look-up of a slow name waits before it fails.
void setDelay(std::chrono::milliseconds delay);
// Look-ups of slow names that have started and not yet returned.
int inProgress();
// Ends every waiting look-up at once and waits up to timeout until all have returned; false if some have not.
bool releaseAll(std::chrono::milliseconds timeout);

} // namespace slowlookup
