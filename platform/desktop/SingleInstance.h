// One running copy per user: a lock file held with flock(2) for the life of the process.
//
// The file is swishy-<uid>.lock in $XDG_RUNTIME_DIR, or, when that is unset, not absolute or
// unusable, in the cache directory ($XDG_CACHE_HOME, or ~/.cache when that is unset or not
// absolute; created if missing). Only the lock says an instance runs, never the file's
// existence: the kernel drops the lock when its holder exits, however it exits, so a crashed or
// killed instance never leaves it stuck. The file is opened without following a symbolic link
// at its own name, created with mode 0600, and refused unless it is a regular file of ours.
//
// An environment where no lock file can be made (no usable directory, a file system without
// locks) is not a reason to refuse to start: acquire then returns a lock that holds nothing,
// with the reason. Needs no Qt.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class SingleInstanceLock {
public:
    // Takes the lock in the first usable default directory (defaultDirectories()). Nothing when
    // another process holds it. A lock that holds nothing (held() false) when no directory gave a
    // lock file; `problem`, if given, then gets one line saying why (without a newline).
    static std::optional<SingleInstanceLock> acquire(std::string* problem = nullptr);
    // The same over explicit directories, tried in order (tests).
    static std::optional<SingleInstanceLock> acquireIn(const std::vector<std::filesystem::path>& directories,
                                                       std::string* problem = nullptr);

    // $XDG_RUNTIME_DIR when set and absolute, then the cache directory.
    static std::vector<std::filesystem::path> defaultDirectories();
    // "swishy-<uid>.lock" for the real user running the process.
    static std::string fileName();

    SingleInstanceLock(SingleInstanceLock&& other) noexcept;
    SingleInstanceLock& operator=(SingleInstanceLock&& other) noexcept;
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;
    // Releases the lock (the file stays: removing it could race with a new instance locking it).
    ~SingleInstanceLock();

    // Whether this process holds the lock; false for the stand-in returned when none could be made.
    bool held() const { return fd_ >= 0; }
    // The lock file, empty when nothing is held.
    const std::filesystem::path& path() const { return path_; }

private:
    SingleInstanceLock(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    void release();

    int fd_ = -1;
    std::filesystem::path path_;
};

}  // namespace platform
