// SPDX-License-Identifier: MIT
// The running toy's ear for second starts: a knock is answered through the event loop, and starts
// in quick succession are one answer a second on the clock handed in, however many arrive.
#include "main/app/SecondStart.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>

#include <filesystem>

#include "platform/desktop/InstanceChannel.h"
#include "tests/app/OffscreenApp.h"

namespace swishy {
namespace {

namespace fs = std::filesystem;
using platform::InstanceChannel;

class SecondStartTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureApplication(); }
    void SetUp() override {
        char pattern[] = "/tmp/swishy-second-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);  // mode 0700
        dir = pattern;
        clock.monotonic = 100;
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    platform::ManualClock clock;
    int answers = 0;
};

TEST_F(SecondStartTest, AKnockIsAnsweredThroughTheEventLoop) {
    SecondStart ear({dir}, clock, [this] { ++answers; });
    ASSERT_TRUE(ear.listening());
    EXPECT_EQ(ear.socketPath(), dir / InstanceChannel::fileName());
    ASSERT_EQ(InstanceChannel::knock({dir}), InstanceChannel::Knock::told);
    for (int i = 0; i < 50 && answers == 0; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(answers, 1);
}

TEST_F(SecondStartTest, KnocksWithinASecondOfAnAnswerAreOneAnswer) {
    SecondStart ear({dir}, clock, [this] { ++answers; });
    ASSERT_TRUE(ear.listening());
    const auto knockAt = [&](double t) {
        clock.monotonic = 100 + t;
        ASSERT_EQ(InstanceChannel::knock({dir}), InstanceChannel::Knock::told);
        ear.takeKnocks();
    };
    knockAt(0);
    EXPECT_EQ(answers, 1);
    knockAt(0.5);
    knockAt(0.999);
    EXPECT_EQ(answers, 1) << "answered again within the second";
    knockAt(1.0);
    EXPECT_EQ(answers, 2);
    clock.monotonic = 200;
    ear.takeKnocks();  // readable or not, no knock is no answer
    EXPECT_EQ(answers, 2);
    knockAt(100.2);  // long after: answered at once
    EXPECT_EQ(answers, 3);
}

// A script starting the program in a loop: 3000 starts in 2.4 s are three answers, at 0, 1 and 2 s.
TEST_F(SecondStartTest, ABurstOfStartsIsOneAnswerASecond) {
    SecondStart ear({dir}, clock, [this] { ++answers; });
    ASSERT_TRUE(ear.listening());
    for (int i = 0; i < 3000; ++i) {
        clock.monotonic = 100 + i * 0.0008;
        ASSERT_EQ(InstanceChannel::knock({dir}), InstanceChannel::Knock::told) << "start " << i;
        if (i % 8 == 7) ear.takeKnocks();  // the event loop gets round to the socket now and then
    }
    ear.takeKnocks();
    EXPECT_EQ(answers, 3);
}

}  // namespace
}  // namespace swishy
