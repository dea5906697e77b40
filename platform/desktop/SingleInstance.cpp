#include "platform/desktop/SingleInstance.h"

#include "platform/desktop/XdgDirs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

namespace platform {

namespace {

enum class Attempt { locked, heldElsewhere, failed };

// Opens and locks `file`. On `locked` the open descriptor is in `fd`; on `failed` `reason` says why.
Attempt tryLock(const std::filesystem::path& file, int& fd, std::string& reason) {
    // O_NOFOLLOW: a symbolic link planted at the lock's name must not make us create or lock
    // some other file. O_NONBLOCK: opening a FIFO put there must not hang the start.
    fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        const int e = errno;
        reason = file.string() + ": " + (e == ELOOP ? "is a symbolic link" : std::strerror(e));
        return Attempt::failed;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        reason = file.string() + ": not a regular file owned by this user";
        ::close(fd);
        fd = -1;
        return Attempt::failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Attempt::locked;
    const int e = errno;
    ::close(fd);
    fd = -1;
    if (e == EWOULDBLOCK) return Attempt::heldElsewhere;
    reason = file.string() + ": cannot lock it: " + std::strerror(e);
    return Attempt::failed;
}

}  // namespace

std::string SingleInstanceLock::fileName() { return "swishy-" + std::to_string(::geteuid()) + ".lock"; }

std::vector<std::filesystem::path> SingleInstanceLock::defaultDirectories() {
    std::vector<std::filesystem::path> dirs{xdg::configHome() / "swishy", xdg::cacheHome()};
    if (auto runtime = xdg::fromEnvironment("XDG_RUNTIME_DIR")) dirs.push_back(*runtime);
    return dirs;
}

std::optional<SingleInstanceLock> SingleInstanceLock::acquire(std::string* problem,
                                                              std::filesystem::path* heldElsewhere) {
    const std::vector<std::filesystem::path> dirs = defaultDirectories();
    // The settings folder and the cache directory (also the place of the second-start socket)
    // may not exist yet on a fresh account; the runtime directory belongs to the session and is
    // never made here.
    for (std::size_t i = 0; i < 2; ++i) {
        std::error_code ec;
        if (!std::filesystem::exists(dirs[i], ec)) {
            std::filesystem::create_directories(dirs[i].parent_path(), ec);
            ::mkdir(dirs[i].c_str(), 0700);
        }
    }
    return acquireIn(dirs, problem, heldElsewhere);
}

std::optional<SingleInstanceLock> SingleInstanceLock::acquireIn(const std::vector<std::filesystem::path>& directories,
                                                                std::string* problem,
                                                                std::filesystem::path* heldElsewhere) {
    SingleInstanceLock lock;
    std::string reasons;
    for (const auto& dir : directories) {
        const std::filesystem::path file = dir / fileName();
        int fd = -1;
        std::string reason;
        switch (tryLock(file, fd, reason)) {
        case Attempt::locked:
            lock.fd_ = fd;
            lock.path_ = file;
            lock.record();
            return lock;
        case Attempt::heldElsewhere:
            if (heldElsewhere) *heldElsewhere = file;
            return std::nullopt;
        case Attempt::failed:
            if (!reasons.empty()) reasons += "; ";
            reasons += reason;
            break;
        }
    }
    if (problem) {
        *problem = "cannot make a lock file to keep to one running copy (" +
                   (reasons.empty() ? std::string("no directory to put it in") : reasons) +
                   "); starting without one";
    }
    return lock;
}

void SingleInstanceLock::record(const std::filesystem::path& channel) {
    if (fd_ < 0) return;
    const std::string text = std::to_string(::getpid()) + "\n" + (channel.empty() ? "" : channel.string() + "\n");
    // What a reader finds is either the old text or the new one, short and written at once; a
    // failure only costs the message and the knock their details.
    if (::ftruncate(fd_, 0) == 0) {
        [[maybe_unused]] const ssize_t n = ::pwrite(fd_, text.data(), text.size(), 0);
    }
}

std::optional<SingleInstanceLock::Holder> SingleInstanceLock::holderOf(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st{};
    char buffer[4200];  // a process id and a socket path (at most 108 bytes) with room to spare
    ssize_t n = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
        n = ::pread(fd, buffer, sizeof buffer, 0);
    ::close(fd);
    if (n <= 0) return std::nullopt;
    const std::string text(buffer, std::size_t(n));
    Holder holder;
    const std::size_t end = text.find('\n');
    if (end == std::string::npos) return std::nullopt;
    char* stop = nullptr;
    holder.pid = std::strtol(text.c_str(), &stop, 10);
    if (stop != text.c_str() + end || holder.pid <= 0) holder.pid = 0;
    if (text.size() > end + 1 && text.back() == '\n') holder.channel = text.substr(end + 1, text.size() - end - 2);
    return holder;
}

SingleInstanceLock::SingleInstanceLock(SingleInstanceLock&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
    other.path_.clear();
}

SingleInstanceLock& SingleInstanceLock::operator=(SingleInstanceLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
        other.path_.clear();
    }
    return *this;
}

SingleInstanceLock::~SingleInstanceLock() { release(); }

void SingleInstanceLock::release() {
    // Closing the only descriptor of an open file drops its lock.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    path_.clear();
}

}  // namespace platform
