#include "main/app/SingleInstanceGuard.h"

#include <cstdio>
#include <optional>
#include <string>

#include "platform/desktop/SingleInstance.h"

namespace swishy {

bool ensureSingleInstance() {
    // Lives until static destruction at exit; the kernel drops the lock then, or at any crash.
    static std::optional<platform::SingleInstanceLock> lock;
    if (lock) return true;
    std::string problem;
    lock = platform::SingleInstanceLock::acquire(&problem);
    if (!lock) {
        std::fputs("Swishy is already running\n", stderr);
        return false;
    }
    if (!problem.empty()) std::fprintf(stderr, "swishy: %s\n", problem.c_str());
    return true;
}

}  // namespace swishy
