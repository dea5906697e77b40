#include "main/app/SingleInstanceGuard.h"

#include <cstdio>
#include <optional>
#include <string>

#include "platform/desktop/InstanceChannel.h"
#include "platform/desktop/SingleInstance.h"

namespace swishy {

namespace {

// Lives until static destruction at exit; the kernel drops the lock then, or at any crash.
std::optional<platform::SingleInstanceLock> lock;

}  // namespace

std::filesystem::path singleInstanceDirectory() {
    if (!lock || !lock->held()) return {};
    return lock->path().parent_path();
}

bool ensureSingleInstance() {
    if (lock) return true;
    std::string problem;
    lock = platform::SingleInstanceLock::acquire(&problem);
    if (!lock) {
        std::fputs("Swishy is already running\n", stderr);
        platform::InstanceChannel::knock(platform::SingleInstanceLock::defaultDirectories());
        return false;
    }
    if (!problem.empty()) std::fprintf(stderr, "swishy: %s\n", problem.c_str());
    return true;
}

}  // namespace swishy
