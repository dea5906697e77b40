#include "platform/desktop/InstanceChannel.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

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

// A directory of this user that no one else can write to (or rename things in).
bool privateDirectory(const std::filesystem::path& dir) {
    struct stat st{};
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A socket of this user at `path`.
bool ourSocket(const std::filesystem::path& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid();
}

}  // namespace

std::string InstanceChannel::fileName() { return "swishy-" + std::to_string(::geteuid()) + ".sock"; }

std::optional<InstanceChannel> InstanceChannel::listen(const std::filesystem::path& directory, std::string* problem) {
    const auto fail = [&](const std::string& why) -> std::optional<InstanceChannel> {
        if (problem) *problem = why;
        return std::nullopt;
    };
    const std::filesystem::path path = directory / fileName();
    if (!privateDirectory(directory)) return fail(directory.string() + ": not a directory of this user alone");
    const std::optional<sockaddr_un> a = address(path);
    if (!a) return fail(path.string() + ": name too long for a socket");

    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0) {
        // Left by an earlier instance that did not exit cleanly (the lock says none runs now).
        if (!ourSocket(path)) return fail(path.string() + ": exists and is not a socket of this user");
        ::unlink(path.c_str());
    }

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(std::string("socket: ") + std::strerror(errno));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*a), sizeof *a) != 0 || ::chmod(path.c_str(), 0600) != 0 ||
        ::listen(fd, 4) != 0 || ::lstat(path.c_str(), &st) != 0) {
        const std::string why = path.string() + ": " + std::strerror(errno);
        ::close(fd);
        return fail(why);
    }
    return InstanceChannel(fd, path, st.st_dev, st.st_ino);
}

bool InstanceChannel::knock(const std::vector<std::filesystem::path>& directories) {
    for (const auto& directory : directories) {
        const std::filesystem::path path = directory / fileName();
        if (!privateDirectory(directory) || !ourSocket(path)) continue;
        const std::optional<sockaddr_un> a = address(path);
        if (!a) continue;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        bool told = false;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&*a), sizeof *a) == 0 && sameUserPeer(fd))
            told = ::send(fd, "show\n", 5, MSG_NOSIGNAL) == 5;
        ::close(fd);
        if (told) return true;
    }
    return false;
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
    struct stat st{};
    // Removed only while it is still the socket this process made.
    if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
}

}  // namespace platform
