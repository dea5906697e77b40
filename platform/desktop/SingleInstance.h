// One running copy per user: lock files held with flock(2) for the life of the process.
//
// The lock file is swishy-<uid>.lock, taken in every usable one of two directories: the cache
// directory ($XDG_CACHE_HOME, or ~/.cache when that is unset or not absolute; created if
// missing) and, when set and absolute, $XDG_RUNTIME_DIR. A start finding either one held by
// another process refuses. Taking both is what makes the check independent of how the session
// was set up: a copy started from a login item with $XDG_RUNTIME_DIR and one started from a
// terminal or a cron job without it still meet at the cache directory's file. The cache
// directory's lock is always taken first, so two starts racing for the same files cannot each
// take one and both refuse.
//
// Only the lock says an instance runs, never the file's existence: the kernel drops the lock when
// its holder exits, however it exits, so a crashed or killed instance never leaves it stuck. Each
// file is opened without following a symbolic link at its own name, created with mode 0600, and
// refused unless it is a regular file of ours.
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
    // Takes the lock in every usable default directory (defaultDirectories()). Nothing when
    // another process holds any of them. A lock that holds nothing (held() false) when no
    // directory gave a lock file; `problem`, if given, then gets one line saying why (without a
    // newline). A directory that gives no lock file while another does is not a problem.
    static std::optional<SingleInstanceLock> acquire(std::string* problem = nullptr);
    // The same over explicit directories, locked in order (tests).
    static std::optional<SingleInstanceLock> acquireIn(const std::vector<std::filesystem::path>& directories,
                                                       std::string* problem = nullptr);

    // The cache directory, then $XDG_RUNTIME_DIR when set and absolute.
    static std::vector<std::filesystem::path> defaultDirectories();
    // "swishy-<uid>.lock" for the real user running the process.
    static std::string fileName();

    SingleInstanceLock(SingleInstanceLock&& other) noexcept;
    SingleInstanceLock& operator=(SingleInstanceLock&& other) noexcept;
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;
    // Releases the locks (the files stay: removing one could race with a new instance locking it).
    ~SingleInstanceLock();

    // Whether this process holds the lock; false for the stand-in returned when none could be made.
    bool held() const { return !fds_.empty(); }
    // The first lock file held (the cache directory's when usable), empty when nothing is held.
    std::filesystem::path path() const { return paths_.empty() ? std::filesystem::path() : paths_.front(); }
    // Every lock file held, in the order taken.
    const std::vector<std::filesystem::path>& paths() const { return paths_; }

private:
    SingleInstanceLock() = default;
    void release();

    std::vector<int> fds_;
    std::vector<std::filesystem::path> paths_;
};

}  // namespace platform
