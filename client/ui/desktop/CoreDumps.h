// The process keeps its secrets (the open database's key, record passwords, the service token) out of core
// dumps and away from other processes of the user: no core file is written, and the process is not dumpable, so
// that neither a crash handler nor a debugger attached without privileges reads its memory.
#pragma once

// Turns core dumps off for this process and its children (RLIMIT_CORE 0) and makes it not dumpable; called at
// the start, before any secret exists. False when either could not be done (the reason is on stderr).
bool DisableCoreDumps();
