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

std::vector<std::filesystem::path> secondStartDirectories() {
    if (!lock || !lock->held()) return {};
    return platform::InstanceChannel::defaultDirectories();
}

void recordSecondStartSocket(const std::filesystem::path& socket) {
    if (lock) lock->record(socket);
}

bool ensureSingleInstance(int* exitStatus) {
    if (exitStatus) *exitStatus = 0;
    if (lock) return true;
    std::string problem;
    std::filesystem::path heldFile;
    lock = platform::SingleInstanceLock::acquire(&problem, &heldFile);
    if (!lock) {
        const std::optional<platform::SingleInstanceLock::Holder> holder =
            platform::SingleInstanceLock::holderOf(heldFile);
        // The running copy's own socket first (it may have other folders than this start), then
        // the places this start's folders name.
        std::vector<std::filesystem::path> sockets;
        if (holder && !holder->channel.empty()) sockets.push_back(holder->channel);
        for (const auto& dir : platform::InstanceChannel::defaultDirectories()) sockets.push_back(dir);
        const auto knock = platform::InstanceChannel::knock(sockets);
        const std::string which = "the lock in " + heldFile.parent_path().string() + " is held by " +
                                  (holder && holder->pid > 0 ? "process " + std::to_string(holder->pid)
                                                             : std::string("another process"));
        if (knock == platform::InstanceChannel::Knock::notAnswering) {
            std::fprintf(stderr, "Swishy is already running (%s) but does not answer\n", which.c_str());
            if (exitStatus) *exitStatus = 1;
        } else {
            std::fprintf(stderr, "Swishy is already running (%s)\n", which.c_str());
        }
        return false;
    }
    if (!problem.empty()) std::fprintf(stderr, "swishy: %s\n", problem.c_str());
    return true;
}

}  // namespace swishy
