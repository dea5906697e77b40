#include "platform/desktop/SingleInstance.h"

#include "platform/desktop/XdgDirs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
    std::vector<std::filesystem::path> dirs{xdg::cacheHome()};
    if (auto runtime = xdg::fromEnvironment("XDG_RUNTIME_DIR")) dirs.push_back(*runtime);
    return dirs;
}

std::optional<SingleInstanceLock> SingleInstanceLock::acquire(std::string* problem) {
    const std::vector<std::filesystem::path> dirs = defaultDirectories();
    // The cache directory may not exist yet on a fresh account; the runtime directory belongs to
    // the session and is never made here.
    if (const std::filesystem::path& cache = dirs.front(); !cache.empty()) {
        std::error_code ec;
        if (!std::filesystem::exists(cache, ec)) {
            std::filesystem::create_directories(cache.parent_path(), ec);
            ::mkdir(cache.c_str(), 0700);
        }
    }
    return acquireIn(dirs, problem);
}

std::optional<SingleInstanceLock> SingleInstanceLock::acquireIn(const std::vector<std::filesystem::path>& directories,
                                                                std::string* problem) {
    SingleInstanceLock lock;
    std::vector<std::pair<dev_t, ino_t>> files;  // the same file named twice is locked once
    std::string reasons;
    for (const auto& dir : directories) {
        const std::filesystem::path file = dir / fileName();
        int fd = -1;
        std::string reason;
        switch (tryLock(file, fd, reason)) {
        case Attempt::locked: {
            struct stat st{};
            ::fstat(fd, &st);
            lock.fds_.push_back(fd);
            lock.paths_.push_back(file);
            files.emplace_back(st.st_dev, st.st_ino);
            break;
        }
        case Attempt::heldElsewhere: {
            struct stat st{};
            const bool ours = ::stat(file.c_str(), &st) == 0 &&
                              std::find(files.begin(), files.end(), std::make_pair(st.st_dev, st.st_ino)) != files.end();
            if (ours) break;  // a second name of a file this process already holds
            return std::nullopt;  // the lock releases what it took
        }
        case Attempt::failed:
            if (!reasons.empty()) reasons += "; ";
            reasons += reason;
            break;
        }
    }
    if (!lock.held() && problem) {
        *problem = "cannot make a lock file to keep to one running copy (" +
                   (reasons.empty() ? std::string("no directory to put it in") : reasons) +
                   "); starting without one";
    }
    return lock;
}

SingleInstanceLock::SingleInstanceLock(SingleInstanceLock&& other) noexcept
    : fds_(std::move(other.fds_)), paths_(std::move(other.paths_)) {
    other.fds_.clear();
    other.paths_.clear();
}

SingleInstanceLock& SingleInstanceLock::operator=(SingleInstanceLock&& other) noexcept {
    if (this != &other) {
        release();
        fds_ = std::move(other.fds_);
        paths_ = std::move(other.paths_);
        other.fds_.clear();
        other.paths_.clear();
    }
    return *this;
}

SingleInstanceLock::~SingleInstanceLock() { release(); }

void SingleInstanceLock::release() {
    // Closing the only descriptor of an open file drops its lock.
    for (const int fd : fds_) ::close(fd);
    fds_.clear();
    paths_.clear();
}

}  // namespace platform
