// SPDX-License-Identifier: MIT
// The display's word that it took a frame fires every running ticker at once, in their order,
// with the time it was given; not again within half an interval of the last tick (the same
// frame's answer), and nothing while no ticker runs. The times are given, never read: the test
// never runs the event loop, so the shared timer never fires on its own.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>
#include <vector>

#include "platform/desktop/FrameTicker.h"

namespace {

using platform::FrameTicker;

TEST(FrameTickerTest, TheDisplaysFrameFiresTheRunningTickersOnceAFrame) {
    int argc = 1;
    char name[] = "frame-ticker-test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    EXPECT_FALSE(FrameTicker::tickNow(1000)) << "no ticker runs";

    std::vector<std::string> fired;
    std::vector<double> times;
    FrameTicker first, second, stopped;
    first.onTick = [&](double t) {
        fired.push_back("first");
        times.push_back(t);
    };
    second.onTick = [&](double) { fired.push_back("second"); };
    stopped.onTick = [&](double) { fired.push_back("stopped"); };
    second.start();
    first.start();

    EXPECT_TRUE(FrameTicker::tickNow(1000));
    EXPECT_EQ(fired, (std::vector<std::string>{"first", "second"})) << "every running ticker, in creation order";
    EXPECT_EQ(times, std::vector<double>{1000});

    struct Case {
        double after;  // seconds since the first call
        bool fires;
    };
    // Each case measured from the last tick that fired.
    const Case cases[] = {
        {FrameTicker::interval * 0.25, false},  // the same frame's answer
        {FrameTicker::interval * 0.49, false},
        {FrameTicker::interval * 0.6, true},    // a display faster than the grid
        {FrameTicker::interval, true},
        {FrameTicker::interval * 3, true},      // after a pause of the display
    };
    double last = 1000;
    for (const Case& c : cases) {
        fired.clear();
        EXPECT_EQ(FrameTicker::tickNow(last + c.after), c.fires) << c.after;
        EXPECT_EQ(fired.size(), c.fires ? 2u : 0u) << c.after;
        if (c.fires) last += c.after;
    }

    first.stop();
    second.stop();
    fired.clear();
    EXPECT_FALSE(FrameTicker::tickNow(last + 1));
    EXPECT_TRUE(fired.empty());
}

}  // namespace
