#include "platform/desktop/InstanceChannel.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/desktop/RemoveAtExit.h"
#include "platform/desktop/XdgDirs.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

bool sameUserPeer(int fd) {
    struct ucred cred{};
    socklen_t length = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.uid == ::geteuid();
}

std::optional<sockaddr_un> address(const std::filesystem::path& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof a.sun_path) return std::nullopt;
    std::memcpy(a.sun_path, text.c_str(), text.size() + 1);
    return a;
}

// Where `dir` really is (symbolic links resolved), when that is a directory of this user that no
// one else can write to (or rename things in); else nothing, with the reason.
std::optional<std::filesystem::path> privateDirectory(const std::filesystem::path& dir, std::string& why) {
    char* real = ::realpath(dir.c_str(), nullptr);
    if (!real) {
        why = dir.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    const std::filesystem::path resolved{real};
    std::free(real);
    struct stat st{};
    if (::lstat(resolved.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        why = (resolved == dir ? dir.string() : dir.string() + " (" + resolved.string() + ")") +
              ": not a directory of this user alone";
        return std::nullopt;
    }
    return resolved;
}

// A socket of this user at `path`.
bool ourSocket(const std::filesystem::path& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid();
}

enum class Connect { connected, full, refused };

// Connects `fd` (non-blocking) to `a` without waiting: a listener whose queue is full (a stopped
// process) is `full`, one that has gone is `refused`.
Connect connectNow(int fd, const sockaddr_un& a) {
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return Connect::connected;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EINPROGRESS) return Connect::full;
        return Connect::refused;
    }
}

// Whether a process listens on the socket at `a` (a socket left by a crashed run refuses).
bool someoneListens(const sockaddr_un& a) {
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (probe < 0) return true;  // cannot tell: leave it alone
    const bool listening = connectNow(probe, a) != Connect::refused;
    ::close(probe);
    return listening;
}

}  // namespace

std::string InstanceChannel::fileName() { return "swishy-" + std::to_string(::geteuid()) + ".sock"; }

std::vector<std::filesystem::path> InstanceChannel::defaultDirectories() {
    std::vector<std::filesystem::path> dirs{xdg::cacheHome()};
    if (auto runtime = xdg::fromEnvironment("XDG_RUNTIME_DIR")) dirs.push_back(*runtime);
    return dirs;
}

std::optional<InstanceChannel> InstanceChannel::listen(const std::vector<std::filesystem::path>& directories,
                                                       std::string* problem) {
    std::string reasons;
    const auto note = [&](const std::string& why) { reasons += (reasons.empty() ? "" : "; ") + why; };
    for (const auto& directory : directories) {
        std::string why;
        const std::optional<std::filesystem::path> real = privateDirectory(directory, why);
        if (!real) {
            note(why);
            continue;
        }
        const std::filesystem::path path = *real / fileName();
        const std::optional<sockaddr_un> a = address(path);
        if (!a) {
            note(path.string() + ": name too long for a socket");
            continue;
        }
        struct stat st{};
        if (::lstat(path.c_str(), &st) == 0) {
            if (!ourSocket(path)) {
                note(path.string() + ": exists and is not a socket of this user");
                continue;
            }
            // Another copy (with settings of its own) may listen there: its socket stays.
            if (someoneListens(*a)) {
                note(path.string() + ": another program listens on it");
                continue;
            }
            ::unlink(path.c_str());  // left by an earlier instance that did not exit cleanly
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            note(std::string("socket: ") + std::strerror(errno));
            continue;
        }
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&*a), sizeof *a) != 0 || ::chmod(path.c_str(), 0600) != 0 ||
            ::listen(fd, 64) != 0 || ::lstat(path.c_str(), &st) != 0) {
            note(path.string() + ": " + std::strerror(errno));
            ::close(fd);
            continue;
        }
        removeAtExit(path, st.st_dev, st.st_ino);
        return InstanceChannel(fd, path, st.st_dev, st.st_ino);
    }
    if (problem) *problem = reasons.empty() ? std::string("no directory to put its socket in") : reasons;
    return std::nullopt;
}

InstanceChannel::Knock InstanceChannel::knock(const std::vector<std::filesystem::path>& sockets,
                                              std::chrono::milliseconds patience) {
    const auto deadline = Clock::now() + patience;
    bool someoneThere = false;
    for (const auto& given : sockets) {
        struct stat st{};
        const std::filesystem::path path = ::stat(given.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? given / fileName() : given;
        std::string why;
        if (!privateDirectory(path.parent_path(), why) || !ourSocket(path)) continue;
        const std::optional<sockaddr_un> a = address(path);
        if (!a) continue;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return someoneThere ? Knock::notAnswering : Knock::nobody;
        // A queue that stays full until the deadline belongs to a copy that does not run (stopped,
        // or stuck): give up rather than hang the start.
        Connect c = connectNow(fd, *a);
        while (c == Connect::full && Clock::now() < deadline) {
            ::poll(nullptr, 0, 20);
            c = connectNow(fd, *a);
        }
        bool told = false;
        if (c == Connect::connected && sameUserPeer(fd)) told = ::send(fd, "show\n", 5, MSG_NOSIGNAL | MSG_DONTWAIT) == 5;
        ::close(fd);
        if (told) return Knock::told;
        someoneThere = someoneThere || c == Connect::full;
    }
    return someoneThere ? Knock::notAnswering : Knock::nobody;
}

int InstanceChannel::takeKnocks() {
    int knocks = 0;
    for (;;) {
        const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (peer < 0) {
            if (errno == EINTR) continue;
            return knocks;  // EAGAIN: none left
        }
        // The connection is the message; what it says is not needed.
        if (sameUserPeer(peer)) ++knocks;
        ::close(peer);
    }
}

InstanceChannel::InstanceChannel(InstanceChannel&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), dev_(other.dev_), ino_(other.ino_) {
    other.fd_ = -1;
    other.path_.clear();
}

InstanceChannel& InstanceChannel::operator=(InstanceChannel&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        dev_ = other.dev_;
        ino_ = other.ino_;
        other.fd_ = -1;
        other.path_.clear();
    }
    return *this;
}

InstanceChannel::~InstanceChannel() { close(); }

void InstanceChannel::close() {
    if (fd_ < 0) return;
    forgetAtExit(path_);
    struct stat st{};
    // Removed only while it is still the socket this process made.
    if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
}

}  // namespace platform
