// SPDX-License-Identifier: MIT
// How a second start reaches the running instance: a Unix socket, swishy-<uid>.sock, in the
// running instance's cache folder, else its runtime folder. The running instance listens and
// records the socket's path in its lock file; a second start connects there, says "show" and
// leaves; the running one then shows that it heard.
//
// Safe on a shared machine: the socket is made only in a directory owned by this user and
// writable by nobody else (a folder reached through a symbolic link is checked where the link
// leads), with mode 0600; both ends check with SO_PEERCRED that the other is a process of the
// same user, so a socket someone else planted is neither trusted nor answered. A socket found at
// the name is replaced only when it is a socket of this user that nobody listens on (the leftover
// of an instance that died); one that another copy listens on is left to it, and the next folder
// is tried. At exit the socket is removed only if it is still the one this process made, also
// when a library ends the program with exit() (RemoveAtExit.h).
//
// A second start never hangs on a running copy that has stopped (a full listen queue): it
// connects without blocking and gives up after a short time. Needs no Qt.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class InstanceChannel {
public:
    // What a second start's knock came to.
    enum class Knock {
        told,          // a process of this user took the message
        notAnswering,  // a socket is there, but nobody took the message within the time given
        nobody,        // no socket of this user listens in any of the places tried
    };

    // Listens in the first of `directories` where it can. Nothing, with `problem` set (one line
    // naming each directory and why), when it cannot anywhere.
    static std::optional<InstanceChannel> listen(const std::vector<std::filesystem::path>& directories,
                                                 std::string* problem = nullptr);
    // A second start: tells the instance listening at the first of `sockets` that has one
    // (a socket's path, or a directory holding fileName()). Waits at most `patience` in all for
    // a running copy whose listen queue is full.
    static Knock knock(const std::vector<std::filesystem::path>& sockets,
                       std::chrono::milliseconds patience = std::chrono::milliseconds(1000));
    // The cache folder, then $XDG_RUNTIME_DIR when set and absolute.
    static std::vector<std::filesystem::path> defaultDirectories();
    // "swishy-<uid>.sock" for the user running the process.
    static std::string fileName();

    InstanceChannel(InstanceChannel&& other) noexcept;
    InstanceChannel& operator=(InstanceChannel&& other) noexcept;
    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;
    ~InstanceChannel();

    // The listening socket (non-blocking): readable when a second start may be waiting.
    int fd() const { return fd_; }
    // The socket's path (in the directory it was made in, links resolved).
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
