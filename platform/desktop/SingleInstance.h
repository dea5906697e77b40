// SPDX-License-Identifier: MIT
// One running copy per settings folder: a lock file held with flock(2) for the life of the process.
//
// The lock file is swishy-<uid>.lock in the settings folder ($XDG_CONFIG_HOME/swishy, created if
// missing): the settings file is what two copies would fight over, so two starts that share it
// meet at its lock whatever their cache and runtime folders say, and copies with settings of
// their own may run side by side. Where no lock file can be made there (a read-only folder), the
// cache folder's, then $XDG_RUNTIME_DIR's, stands in: the first that gives a lock file is the one
// taken, so two starts racing for it cannot each take one and both refuse.
//
// Only the lock says an instance runs, never the file's existence: the kernel drops the lock when
// its holder exits, however it exits, so a crashed or killed instance never leaves it stuck. The
// file is opened without following a symbolic link at its own name, created with mode 0600, and
// refused unless it is a regular file of ours. The holder writes its process id (and, once it
// listens for second starts, where) into the file, so that a refused start can say which copy
// holds it and find that copy.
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
    // What a holder wrote into its lock file.
    struct Holder {
        long pid = 0;                   // 0: not known
        std::filesystem::path channel;  // the socket it listens on for second starts; empty: none
    };

    // Takes the lock in the first default directory (defaultDirectories()) that gives a lock
    // file. Nothing when another process holds it; `heldElsewhere`, if given, then names that
    // file. A lock that holds nothing (held() false) when no directory gave a lock file;
    // `problem`, if given, then gets one line saying why (without a newline). A directory that
    // gives no lock file before one that does is not a problem.
    static std::optional<SingleInstanceLock> acquire(std::string* problem = nullptr,
                                                     std::filesystem::path* heldElsewhere = nullptr);
    // The same over explicit directories, tried in order (tests).
    static std::optional<SingleInstanceLock> acquireIn(const std::vector<std::filesystem::path>& directories,
                                                       std::string* problem = nullptr,
                                                       std::filesystem::path* heldElsewhere = nullptr);

    // The settings folder, the cache directory, then $XDG_RUNTIME_DIR when set and absolute.
    static std::vector<std::filesystem::path> defaultDirectories();
    // What the holder of the lock file `file` wrote there; nothing when it cannot be read or is
    // not a lock file of this user.
    static std::optional<Holder> holderOf(const std::filesystem::path& file);

    // Writes this process's id and `channel` into the lock file held (nothing when none is).
    void record(const std::filesystem::path& channel = {});
    // "swishy-<uid>.lock" for the real user running the process.
    static std::string fileName();

    SingleInstanceLock(SingleInstanceLock&& other) noexcept;
    SingleInstanceLock& operator=(SingleInstanceLock&& other) noexcept;
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;
    // Releases the locks (the files stay: removing one could race with a new instance locking it).
    ~SingleInstanceLock();

    // Whether this process holds the lock; false for the stand-in returned when none could be made.
    bool held() const { return fd_ >= 0; }
    // The lock file held, empty when nothing is held.
    const std::filesystem::path& path() const { return path_; }

private:
    SingleInstanceLock() = default;
    void release();

    int fd_ = -1;
    std::filesystem::path path_;
};

}  // namespace platform
