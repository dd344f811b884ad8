// No core dumps: the resource limit and the process's dumpable flag.
#include "desktop/CoreDumps.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/prctl.h>
#include <sys/resource.h>

bool DisableCoreDumps() {
    bool done = true;
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_CORE, &none) != 0) {
        std::fprintf(stderr, "mirrel: core dumps cannot be turned off: %s\n", std::strerror(errno));
        done = false;
    }
    // Besides core files, this keeps /proc/<pid>/mem and ptrace from other processes of the user.
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
        std::fprintf(stderr, "mirrel: the process cannot be made undumpable: %s\n", std::strerror(errno));
        done = false;
    }
    return done;
}
