// How a second start reaches the running instance: a Unix socket, swishy-<uid>.sock, in the
// directory that holds the running instance's lock. The running instance listens; a second start
// connects, says "show" and leaves; the running one then shows that it heard.
//
// Safe on a shared machine: the socket is made only in a directory owned by this user and
// writable by nobody else, with mode 0600; both ends check with SO_PEERCRED that the other is a
// process of the same user, so a socket someone else planted is neither trusted nor answered.
// Only the lock holder listens, so a socket found at the name is a leftover of an earlier
// instance that died; it is replaced only when it is a socket of this user, and at exit the
// socket is removed only if it is still the one this process made. Needs no Qt.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class InstanceChannel {
public:
    // Listens in `directory` (the lock's). Nothing, with `problem` set, when it cannot.
    static std::optional<InstanceChannel> listen(const std::filesystem::path& directory, std::string* problem = nullptr);
    // A second start: tells the instance listening in the first of `directories` that has one.
    // True when a process of this user took the message.
    static bool knock(const std::vector<std::filesystem::path>& directories);
    // "swishy-<uid>.sock" for the user running the process.
    static std::string fileName();

    InstanceChannel(InstanceChannel&& other) noexcept;
    InstanceChannel& operator=(InstanceChannel&& other) noexcept;
    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;
    ~InstanceChannel();

    // The listening socket (non-blocking): readable when a second start may be waiting.
    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }
    // Takes every waiting connection; returns how many came from a process of this user.
    int takeKnocks();

private:
    InstanceChannel(int fd, std::filesystem::path path, dev_t dev, ino_t ino)
        : fd_(fd), path_(std::move(path)), dev_(dev), ino_(ino) {}
    void close();

    int fd_ = -1;
    std::filesystem::path path_;
    dev_t dev_ = 0;  // the socket file this process made, to remove only that one
    ino_t ino_ = 0;
};

}  // namespace platform
