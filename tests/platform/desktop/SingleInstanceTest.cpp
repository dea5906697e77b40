// The one-instance lock: refused while another process holds it, free again once that process is
// killed, released with its owner, one lock whatever the runtime directory, and the fallbacks when
// the runtime directory is unusable.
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
        fs::create_directories(runtime);
        fs::create_directories(cache);
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path root, runtime, cache;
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
    Holder first(runtime);
    ASSERT_TRUE(first.holds());

    std::string problem;
    EXPECT_FALSE(SingleInstanceLock::acquire(&problem).has_value());
    EXPECT_FALSE(SingleInstanceLock::acquireIn({runtime}).has_value());
    EXPECT_EQ(problem, "");

    first.kill();
    // The file outlives its holder; only the lock counts, and the kernel dropped it.
    EXPECT_TRUE(fs::exists(runtime / name));
    auto next = SingleInstanceLock::acquire(&problem);
    ASSERT_TRUE(next.has_value());
    EXPECT_TRUE(next->held());
    EXPECT_EQ(next->paths(), (std::vector<fs::path>{cache / name, runtime / name}));
}

// A copy started from the session (with $XDG_RUNTIME_DIR) and one started from a terminal or a
// cron job (without it, or with another one) are the same user's: the second one refuses,
// whichever way round they start.
TEST_F(SingleInstanceTest, StartsWithAndWithoutARuntimeDirectoryMeet) {
    const fs::path otherRuntime = root / "other-runtime";
    fs::create_directories(otherRuntime);
    struct Case {
        const char* what;
        std::optional<std::string> first, second;  // $XDG_RUNTIME_DIR of each start
    };
    const Case cases[] = {
        {"with, then without", runtime.string(), std::nullopt},
        {"without, then with", std::nullopt, runtime.string()},
        {"with two different ones", runtime.string(), otherRuntime.string()},
        {"relative (ignored), then with", std::string("relative"), runtime.string()},
    };
    ScopedEnv cacheHome("XDG_CACHE_HOME", cache.string());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<Holder> first;
        {
            ScopedEnv run("XDG_RUNTIME_DIR", c.first);
            first.emplace(fs::path());
        }
        ASSERT_TRUE(first->holds());
        ScopedEnv run("XDG_RUNTIME_DIR", c.second);
        EXPECT_FALSE(SingleInstanceLock::acquire().has_value()) << "two copies would run at once";
        first.reset();
        auto next = SingleInstanceLock::acquire();
        ASSERT_TRUE(next.has_value());
        EXPECT_TRUE(next->held());
    }
    // The same directory named twice is one file, locked once.
    ScopedEnv run("XDG_RUNTIME_DIR", cache.string());
    auto once = SingleInstanceLock::acquire();
    ASSERT_TRUE(once.has_value());
    EXPECT_EQ(once->paths(), std::vector<fs::path>{cache / name});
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

TEST_F(SingleInstanceTest, CreatesAPrivateFileNamedForTheUser) {
    ScopedEnv run("XDG_RUNTIME_DIR", runtime.string());
    const mode_t oldMask = umask(0);
    ScopedEnv cacheHome("XDG_CACHE_HOME", cache.string());
    auto lock = SingleInstanceLock::acquire();
    umask(oldMask);
    ASSERT_TRUE(lock && lock->held());
    ASSERT_EQ(lock->paths().size(), 2u);
    for (const fs::path& file : lock->paths()) {
        EXPECT_EQ(file.filename(), "swishy-" + std::to_string(geteuid()) + ".lock");
        struct stat st{};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
}

TEST_F(SingleInstanceTest, UnusableRuntimeDirectoryFallsBackToTheCache) {
    const fs::path elsewhere = root / "elsewhere";
    struct Case {
        const char* what;
        std::optional<std::string> runtimeValue;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"unset", std::nullopt, [] {}},
        {"empty", "", [] {}},
        {"relative", "runtime", [] {}},
        {"missing", (root / "gone").string(), [] {}},
        {"a regular file", (root / "file").string(), [&] { writeBytes(root / "file", "x"); }},
        {"a symbolic link at the lock's name", runtime.string(),
         [&] { fs::create_symlink(elsewhere, runtime / name); }},
        {"a directory at the lock's name", runtime.string(), [&] { fs::create_directory(runtime / name); }},
        {"a FIFO at the lock's name", runtime.string(), [&] { ASSERT_EQ(mkfifo((runtime / name).c_str(), 0600), 0); }},
    };
    ScopedEnv cacheHome("XDG_CACHE_HOME", cache.string());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(runtime);
        fs::create_directories(runtime);
        c.prepare();
        ScopedEnv run("XDG_RUNTIME_DIR", c.runtimeValue);
        std::string problem;
        auto lock = SingleInstanceLock::acquire(&problem);
        ASSERT_TRUE(lock.has_value());
        EXPECT_TRUE(lock->held());
        EXPECT_EQ(lock->paths(), std::vector<fs::path>{cache / name});
        EXPECT_EQ(problem, "");
        EXPECT_FALSE(fs::exists(elsewhere)) << "followed the symbolic link";
    }
}

TEST_F(SingleInstanceTest, DefaultCacheDirectoryIsMadeWhenMissing) {
    const fs::path home = root / "home";
    fs::create_directories(home);
    ScopedEnv run("XDG_RUNTIME_DIR", std::nullopt);
    ScopedEnv cacheHome("XDG_CACHE_HOME", "relative/is/ignored");
    ScopedEnv homeDir("HOME", home.string());
    auto lock = SingleInstanceLock::acquire();
    ASSERT_TRUE(lock && lock->held());
    EXPECT_EQ(lock->path(), home / ".cache" / name);
}

TEST_F(SingleInstanceTest, NoUsableDirectoryStartsWithoutALockAndSaysWhy) {
    writeBytes(root / "file", "x");
    ScopedEnv run("XDG_RUNTIME_DIR", (root / "file").string());
    ScopedEnv cacheHome("XDG_CACHE_HOME", (root / "file" / "cache").string());
    std::string problem;
    auto lock = SingleInstanceLock::acquire(&problem);
    ASSERT_TRUE(lock.has_value()) << "a missing lock file must not stop the program";
    EXPECT_FALSE(lock->held());
    EXPECT_EQ(lock->path(), fs::path());
    EXPECT_EQ(problem.find('\n'), std::string::npos);
    EXPECT_NE(problem.find((root / "file" / name).string()), std::string::npos) << problem;
    EXPECT_NE(problem.find((root / "file" / "cache" / name).string()), std::string::npos) << problem;
    // A lock that holds nothing does not stop the next start either.
    EXPECT_TRUE(SingleInstanceLock::acquire().has_value());
}

}  // namespace
}  // namespace platform
