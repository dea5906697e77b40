// The channel a second start uses to reach the running instance: a knock arrives, only in a
// directory of this user alone; a leftover socket of ours is replaced, anything else at the name
// is left alone, and only the socket this process made is removed.
#include <sys/stat.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/desktop/InstanceChannel.h"
#include "tests/platform/desktop/TestSupport.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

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
    EXPECT_FALSE(InstanceChannel::knock({dir})) << "nobody listens yet";
    {
        std::string problem;
        std::optional<InstanceChannel> channel = InstanceChannel::listen(dir, &problem);
        ASSERT_TRUE(channel) << problem;
        EXPECT_EQ(channel->path(), socket);
        struct stat st{};
        ASSERT_EQ(::lstat(socket.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(channel->takeKnocks(), 0);

        EXPECT_TRUE(InstanceChannel::knock({dir / "missing", dir}));  // the first directory with one
        EXPECT_TRUE(InstanceChannel::knock({dir}));
        EXPECT_EQ(channel->takeKnocks(), 2);
        EXPECT_EQ(channel->takeKnocks(), 0);

        // Moved, the channel still listens, and only once removes its socket.
        InstanceChannel moved = std::move(*channel);
        channel.reset();
        EXPECT_TRUE(isSocket(socket));
        EXPECT_TRUE(InstanceChannel::knock({dir}));
        EXPECT_EQ(moved.takeKnocks(), 1);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(socket)));
}

TEST_F(InstanceChannelTest, ALeftoverSocketOfOursIsReplacedAnythingElseIsLeftAlone) {
    // What a crashed instance leaves: its socket, with nobody listening. (Moved aside while its
    // channel closes, so that the channel does not remove it.)
    {
        auto dead = InstanceChannel::listen(dir);
        ASSERT_TRUE(dead);
        fs::rename(socket, dir / "aside");
    }
    fs::rename(dir / "aside", socket);
    EXPECT_TRUE(isSocket(socket));
    EXPECT_FALSE(InstanceChannel::knock({dir})) << "nobody answers a leftover";

    std::string problem;
    auto next = InstanceChannel::listen(dir, &problem);
    ASSERT_TRUE(next) << problem;
    EXPECT_TRUE(InstanceChannel::knock({dir}));
    EXPECT_EQ(next->takeKnocks(), 1);
    next.reset();

    // A file that is not a socket is neither removed nor listened on, and not knocked at.
    testing::writeBytes(socket, "not a socket");
    problem.clear();
    EXPECT_FALSE(InstanceChannel::listen(dir, &problem));
    EXPECT_NE(problem.find("not a socket"), std::string::npos) << problem;
    EXPECT_EQ(testing::readBytes(socket), "not a socket");
    EXPECT_FALSE(InstanceChannel::knock({dir}));
}

TEST_F(InstanceChannelTest, ADirectoryOthersCanWriteToIsRefused) {
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    std::string problem;
    EXPECT_FALSE(InstanceChannel::listen(dir, &problem));
    EXPECT_FALSE(problem.empty());
    EXPECT_FALSE(fs::exists(fs::symlink_status(socket)));
    ASSERT_EQ(::chmod(dir.c_str(), 0700), 0);

    // A socket name longer than a socket address holds.
    const fs::path deep = dir / std::string(120, 'd');
    fs::create_directory(deep);
    ASSERT_EQ(::chmod(deep.c_str(), 0700), 0);
    EXPECT_FALSE(InstanceChannel::listen(deep, &problem));
}

}  // namespace
}  // namespace platform
