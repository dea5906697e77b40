// SPDX-License-Identifier: MIT
// The one-instance lock: refused while another process holds it, free again once that process is
// killed, released with its owner, one lock per settings folder whatever the cache and runtime
// folders say, the fallbacks when the settings folder gives no lock file, and what the holder
// writes into it.
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/SingleInstance.h"
#include "tests/platform/desktop/TestSupport.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::writeBytes;

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/swishy-instance-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        runtime = root / "runtime";
        cache = root / "cache";
        config = root / "config";
        settings = config / "swishy";
        fs::create_directories(runtime);
        fs::create_directories(cache);
        configHome.emplace("XDG_CONFIG_HOME", config.string());
    }
    void TearDown() override {
        configHome.reset();
        fs::remove_all(root);
    }

    fs::path root, runtime, cache, config, settings;
    std::optional<ScopedEnv> configHome;
    const std::string name = SingleInstanceLock::fileName();
};

// A child process that takes the lock in `dir` (in the default directories of its environment
// when `dir` is empty) and then waits to be killed.
class Holder {
public:
    explicit Holder(const fs::path& dir) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            auto lock = dir.empty() ? SingleInstanceLock::acquire() : SingleInstanceLock::acquireIn({dir});
            const char answer = lock && lock->held() ? 'y' : 'n';
            if (::write(fds[1], &answer, 1) != 1) _exit(1);
            for (;;) pause();
        }
        ::close(fds[1]);
        if (pid_ > 0 && ::read(fds[0], &answer_, 1) != 1) answer_ = '?';
        ::close(fds[0]);
    }
    ~Holder() { kill(); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    bool holds() const { return answer_ == 'y'; }
    // SIGKILL, so the child gets no chance to clean up; returns once it is gone.
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    char answer_ = '?';
};

TEST_F(SingleInstanceTest, AnotherProcessHoldingTheLockRefusesUntilItIsKilled) {
    ScopedEnv run("XDG_RUNTIME_DIR", runtime.string());
    ScopedEnv cacheHome("XDG_CACHE_HOME", cache.string());
    Holder first{fs::path()};
    ASSERT_TRUE(first.holds());

    std::string problem;
    fs::path held;
    EXPECT_FALSE(SingleInstanceLock::acquire(&problem, &held).has_value());
    EXPECT_EQ(held, settings / name) << "the refusal names the file held";
    EXPECT_EQ(problem, "");

    first.kill();
    // The file outlives its holder; only the lock counts, and the kernel dropped it.
    EXPECT_TRUE(fs::exists(settings / name));
    auto next = SingleInstanceLock::acquire(&problem);
    ASSERT_TRUE(next.has_value());
    EXPECT_TRUE(next->held());
    EXPECT_EQ(next->path(), settings / name);
}

// Two starts that share the settings folder meet at its lock whatever their cache and runtime
// folders are (a copy from the session's login item, one from a terminal with other folders);
// starts with settings folders of their own both run.
TEST_F(SingleInstanceTest, StartsSharingTheSettingsFolderMeetWhateverTheOtherFoldersSay) {
    const fs::path otherRuntime = root / "other-runtime";
    const fs::path otherCache = root / "other-cache";
    fs::create_directories(otherRuntime);
    fs::create_directories(otherCache);
    struct Folders {
        std::optional<std::string> cache, runtime, config;
    };
    struct Case {
        const char* what;
        Folders first, second;
        bool secondRuns;
    };
    const std::string c = cache.string(), oc = otherCache.string(), r = runtime.string(), orun = otherRuntime.string();
    const std::string conf = config.string(), otherConf = (root / "other-config").string();
    const Case cases[] = {
        {"runtime folder, then none", {c, r, conf}, {c, std::nullopt, conf}, false},
        {"none, then a runtime folder", {c, std::nullopt, conf}, {c, r, conf}, false},
        {"other cache and other runtime folder", {c, r, conf}, {oc, orun, conf}, false},
        {"other cache, no runtime folder", {c, r, conf}, {oc, std::nullopt, conf}, false},
        {"relative folders (ignored), then others", {std::string("rel"), std::string("rel"), conf}, {oc, orun, conf}, false},
        {"another settings folder, same cache and runtime folder", {c, r, conf}, {c, r, otherConf}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::optional<Holder> first;
        {
            ScopedEnv a("XDG_CACHE_HOME", k.first.cache), b("XDG_RUNTIME_DIR", k.first.runtime),
                cfg("XDG_CONFIG_HOME", k.first.config);
            first.emplace(fs::path());
        }
        ASSERT_TRUE(first->holds());
        ScopedEnv a("XDG_CACHE_HOME", k.second.cache), b("XDG_RUNTIME_DIR", k.second.runtime),
            cfg("XDG_CONFIG_HOME", k.second.config);
        EXPECT_EQ(SingleInstanceLock::acquire().has_value(), k.secondRuns)
            << (k.secondRuns ? "a copy with settings of its own was refused" : "two copies would share the settings");
        first.reset();
        auto next = SingleInstanceLock::acquire();
        ASSERT_TRUE(next.has_value());
        EXPECT_TRUE(next->held());
    }
}

TEST_F(SingleInstanceTest, ReleasedByItsOwnerAndKeptAcrossAMove) {
    auto first = SingleInstanceLock::acquireIn({runtime});
    ASSERT_TRUE(first && first->held());
    // A second open file description conflicts even within one process.
    EXPECT_FALSE(SingleInstanceLock::acquireIn({runtime}).has_value());

    std::optional<SingleInstanceLock> moved = std::move(*first);
    first.reset();  // the moved-from lock holds nothing and releases nothing
    EXPECT_TRUE(moved->held());
    EXPECT_FALSE(SingleInstanceLock::acquireIn({runtime}).has_value());

    moved.reset();
    auto again = SingleInstanceLock::acquireIn({runtime});
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->held());
}

TEST_F(SingleInstanceTest, CreatesAPrivateFileNamedForTheUserThatSaysWhoHoldsIt) {
    const mode_t oldMask = umask(0);
    auto lock = SingleInstanceLock::acquire();
    umask(oldMask);
    ASSERT_TRUE(lock && lock->held());
    EXPECT_EQ(lock->path(), settings / ("swishy-" + std::to_string(geteuid()) + ".lock"));
    struct stat st{};
    ASSERT_EQ(stat(lock->path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    auto holder = SingleInstanceLock::holderOf(lock->path());
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->pid, getpid());
    EXPECT_EQ(holder->channel, fs::path());
    lock->record(root / "a socket");
    holder = SingleInstanceLock::holderOf(lock->path());
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->pid, getpid());
    EXPECT_EQ(holder->channel, root / "a socket");
    lock->record(root / "s");  // a shorter text leaves nothing of the longer one behind
    EXPECT_EQ(SingleInstanceLock::holderOf(lock->path())->channel, root / "s");
    EXPECT_FALSE(SingleInstanceLock::holderOf(root / "missing"));
}

TEST_F(SingleInstanceTest, UnusableSettingsFolderFallsBackToTheCacheThenTheRuntimeFolder) {
    const fs::path elsewhere = root / "elsewhere";
    struct Case {
        const char* what;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"a symbolic link at the lock's name", [&] { fs::create_symlink(elsewhere, settings / name); }},
        {"a directory at the lock's name", [&] { fs::create_directory(settings / name); }},
        {"a FIFO at the lock's name", [&] { ASSERT_EQ(mkfifo((settings / name).c_str(), 0600), 0); }},
        {"a file where the folder should be", [&] {
             fs::remove_all(settings);
             writeBytes(settings, "x");
         }},
    };
    ScopedEnv cacheHome("XDG_CACHE_HOME", cache.string());
    ScopedEnv run("XDG_RUNTIME_DIR", runtime.string());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(settings);
        fs::create_directories(settings);
        c.prepare();
        std::string problem;
        auto lock = SingleInstanceLock::acquire(&problem);
        ASSERT_TRUE(lock.has_value());
        EXPECT_TRUE(lock->held());
        EXPECT_EQ(lock->path(), cache / name);
        EXPECT_EQ(problem, "");
        EXPECT_FALSE(fs::exists(elsewhere)) << "followed the symbolic link";
    }
    // Neither the settings folder nor the cache: the runtime folder.
    fs::remove_all(cache);
    writeBytes(cache, "x");
    auto lock = SingleInstanceLock::acquire();
    ASSERT_TRUE(lock && lock->held());
    EXPECT_EQ(lock->path(), runtime / name);
}

TEST_F(SingleInstanceTest, DefaultSettingsFolderIsMadeWhenMissing) {
    const fs::path home = root / "home";
    fs::create_directories(home);
    ScopedEnv run("XDG_RUNTIME_DIR", std::nullopt);
    ScopedEnv configEnv("XDG_CONFIG_HOME", "relative/is/ignored");
    ScopedEnv homeDir("HOME", home.string());
    auto lock = SingleInstanceLock::acquire();
    ASSERT_TRUE(lock && lock->held());
    EXPECT_EQ(lock->path(), home / ".config" / "swishy" / name);
}

TEST_F(SingleInstanceTest, NoUsableDirectoryStartsWithoutALockAndSaysWhy) {
    writeBytes(root / "file", "x");
    ScopedEnv run("XDG_RUNTIME_DIR", (root / "file").string());
    ScopedEnv configEnv("XDG_CONFIG_HOME", (root / "file" / "config").string());
    ScopedEnv cacheHome("XDG_CACHE_HOME", (root / "file" / "cache").string());
    std::string problem;
    auto lock = SingleInstanceLock::acquire(&problem);
    ASSERT_TRUE(lock.has_value()) << "a missing lock file must not stop the program";
    EXPECT_FALSE(lock->held());
    EXPECT_EQ(lock->path(), fs::path());
    EXPECT_EQ(problem.find('\n'), std::string::npos);
    EXPECT_NE(problem.find((root / "file" / name).string()), std::string::npos) << problem;
    EXPECT_NE(problem.find((root / "file" / "cache" / name).string()), std::string::npos) << problem;
    EXPECT_NE(problem.find((root / "file" / "config" / "swishy" / name).string()), std::string::npos) << problem;
    // A lock that holds nothing does not stop the next start either.
    EXPECT_TRUE(SingleInstanceLock::acquire().has_value());
}

}  // namespace
}  // namespace platform
