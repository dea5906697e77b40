// SPDX-License-Identifier: MIT
// The channel a second start uses to reach the running instance: a knock arrives, only in a
// directory of this user alone (found through a symbolic link too); a leftover socket of ours is
// replaced, a live one or anything else at the name is left alone, a stopped listener does not
// hang the knock, and only the socket this process made is removed, also at exit().
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/InstanceChannel.h"
#include "tests/platform/desktop/TestSupport.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using Knock = InstanceChannel::Knock;

// A listening Unix socket at `path` that never accepts (a stopped process, or another copy).
int listenerAt(const fs::path& path, int backlog) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, path.c_str());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, backlog) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class InstanceChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/swishy-channel-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);  // mode 0700
        dir = pattern;
        socket = dir / InstanceChannel::fileName();
    }
    void TearDown() override { fs::remove_all(dir); }

    static bool isSocket(const fs::path& p) {
        struct stat st{};
        return ::lstat(p.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
    }

    fs::path dir, socket;
};

TEST_F(InstanceChannelTest, KnocksArriveAndTheSocketGoesWithTheChannel) {
    EXPECT_EQ(InstanceChannel::knock({dir}), Knock::nobody) << "nobody listens yet";
    {
        std::string problem;
        std::optional<InstanceChannel> channel = InstanceChannel::listen({dir}, &problem);
        ASSERT_TRUE(channel) << problem;
        EXPECT_EQ(channel->path(), socket);
        struct stat st{};
        ASSERT_EQ(::lstat(socket.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(channel->takeKnocks(), 0);

        EXPECT_EQ(InstanceChannel::knock({dir / "missing", dir}), Knock::told);  // the first directory with one
        EXPECT_EQ(InstanceChannel::knock({socket}), Knock::told);                 // or the socket's own path
        EXPECT_EQ(channel->takeKnocks(), 2);
        EXPECT_EQ(channel->takeKnocks(), 0);

        // Moved, the channel still listens, and only once removes its socket.
        InstanceChannel moved = std::move(*channel);
        channel.reset();
        EXPECT_TRUE(isSocket(socket));
        EXPECT_EQ(InstanceChannel::knock({dir}), Knock::told);
        EXPECT_EQ(moved.takeKnocks(), 1);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(socket)));
}

TEST_F(InstanceChannelTest, ALeftoverSocketOfOursIsReplacedAnythingElseIsLeftAlone) {
    // What a crashed instance leaves: its socket, with nobody listening. (Moved aside while its
    // channel closes, so that the channel does not remove it.)
    {
        auto dead = InstanceChannel::listen({dir});
        ASSERT_TRUE(dead);
        fs::rename(socket, dir / "aside");
    }
    fs::rename(dir / "aside", socket);
    EXPECT_TRUE(isSocket(socket));
    EXPECT_EQ(InstanceChannel::knock({dir}), Knock::nobody) << "nobody answers a leftover";

    std::string problem;
    auto next = InstanceChannel::listen({dir}, &problem);
    ASSERT_TRUE(next) << problem;
    EXPECT_EQ(InstanceChannel::knock({dir}), Knock::told);
    EXPECT_EQ(next->takeKnocks(), 1);
    next.reset();

    // A file that is not a socket is neither removed nor listened on, and not knocked at.
    testing::writeBytes(socket, "not a socket");
    problem.clear();
    EXPECT_FALSE(InstanceChannel::listen({dir}, &problem));
    EXPECT_NE(problem.find("not a socket"), std::string::npos) << problem;
    EXPECT_EQ(testing::readBytes(socket), "not a socket");
    EXPECT_EQ(InstanceChannel::knock({dir}), Knock::nobody);
}

// A socket someone listens on (another copy, with settings of its own) is not taken over: the
// channel goes to the next directory, and the listener keeps its socket.
TEST_F(InstanceChannelTest, ALiveSocketIsLeftToItsListener) {
    const int other = listenerAt(socket, 4);
    ASSERT_GE(other, 0);
    struct stat before{};
    ASSERT_EQ(::lstat(socket.c_str(), &before), 0);
    const fs::path second = dir / "second";
    fs::create_directory(second);
    ASSERT_EQ(::chmod(second.c_str(), 0700), 0);

    std::string problem;
    EXPECT_FALSE(InstanceChannel::listen({dir}, &problem));
    EXPECT_NE(problem.find("listens"), std::string::npos) << problem;
    {
        auto channel = InstanceChannel::listen({dir, second}, &problem);
        ASSERT_TRUE(channel) << problem;
        EXPECT_EQ(channel->path(), second / InstanceChannel::fileName());
    }
    struct stat after{};
    ASSERT_EQ(::lstat(socket.c_str(), &after), 0) << "the live socket was removed";
    EXPECT_EQ(after.st_ino, before.st_ino);
    ::close(other);
}

// A running copy that is stopped takes no connection once its queue is full: the knock says
// that nobody answers instead of waiting for good.
TEST_F(InstanceChannelTest, AStoppedListenerIsNotAnsweringAndTheKnockReturns) {
    const int stopped = listenerAt(socket, 0);
    ASSERT_GE(stopped, 0);
    std::vector<int> queued;  // fill its queue as earlier starts would
    for (int i = 0; i < 64; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, socket.c_str());
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            break;
        }
        queued.push_back(fd);
    }
    EXPECT_EQ(InstanceChannel::knock({dir}, std::chrono::milliseconds(50)), Knock::notAnswering);
    for (int fd : queued) ::close(fd);
    ::close(stopped);
}

// A cache folder reached through a symbolic link is checked where the link leads: the channel
// listens there and a knock through the link arrives.
TEST_F(InstanceChannelTest, AFolderBehindASymbolicLinkIsUsedWhereItLeads) {
    const fs::path real = dir / "real-cache";
    fs::create_directory(real);
    ASSERT_EQ(::chmod(real.c_str(), 0700), 0);
    const fs::path link = dir / "cache";
    fs::create_directory_symlink(real, link);
    std::string problem;
    auto channel = InstanceChannel::listen({link}, &problem);
    ASSERT_TRUE(channel) << problem;
    EXPECT_EQ(channel->path(), real / InstanceChannel::fileName());
    EXPECT_EQ(InstanceChannel::knock({link}), Knock::told);
    EXPECT_EQ(channel->takeKnocks(), 1);

    // A link to a folder others may write to is refused as that folder would be.
    ASSERT_EQ(::chmod(real.c_str(), 0777), 0);
    channel.reset();
    EXPECT_FALSE(InstanceChannel::listen({link}, &problem));
    EXPECT_NE(problem.find(real.string()), std::string::npos) << problem;
}

// A program ended by exit() from deep inside a library (Qt, when the display goes away) runs no
// destructor of the channel: its socket goes all the same. One ended by _exit keeps it, so the
// removal is the exit handler's.
TEST_F(InstanceChannelTest, TheSocketGoesWhenTheProgramCallsExit) {
    for (const bool viaExit : {true, false}) {
        SCOPED_TRACE(viaExit ? "exit" : "_exit");
        fs::remove(socket);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto* channel = new std::optional<InstanceChannel>(InstanceChannel::listen({dir}));
            if (!*channel) _exit(3);
            if (viaExit) std::exit(0);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(isSocket(socket), !viaExit);
    }
}

TEST_F(InstanceChannelTest, ADirectoryOthersCanWriteToIsRefused) {
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    std::string problem;
    EXPECT_FALSE(InstanceChannel::listen({dir}, &problem));
    EXPECT_FALSE(problem.empty());
    EXPECT_FALSE(fs::exists(fs::symlink_status(socket)));
    ASSERT_EQ(::chmod(dir.c_str(), 0700), 0);

    // A socket name longer than a socket address holds.
    const fs::path deep = dir / std::string(120, 'd');
    fs::create_directory(deep);
    ASSERT_EQ(::chmod(deep.c_str(), 0700), 0);
    EXPECT_FALSE(InstanceChannel::listen({deep}, &problem));
}

}  // namespace
}  // namespace platform
