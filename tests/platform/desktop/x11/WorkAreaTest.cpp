// Each monitor's work area from the docks' struts and from a window manager's per-monitor list,
// on the layouts met with two monitors: side by side, of different heights, stacked.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/x11/WorkArea.h"

namespace {

using platform::PixelRect;
using platform::x11::Strut;
using platform::x11::workAreaFromList;
using platform::x11::workAreaFromStruts;

Strut partial(std::vector<long> values, int rootWidth, int rootHeight) {
    const std::optional<Strut> strut = Strut::fromCardinals(values, rootWidth, rootHeight);
    EXPECT_TRUE(strut.has_value());
    return strut.value_or(Strut{});
}

struct StrutCase {
    const char* what;
    int rootWidth, rootHeight;
    std::vector<std::vector<long>> struts;  // each dock's property values
    PixelRect monitor;
    PixelRect expected;
};

TEST(WorkAreaTest, EachMonitorLosesOnlyTheBandsThatOverlapIt) {
    constexpr PixelRect left{0, 0, 1920, 1080}, right{1920, 0, 1920, 1080};
    // A 30-pixel panel at the bottom of the left monitor only: x 0 to 1919.
    const std::vector<long> leftBottomPanel = {0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, 1919};
    const std::vector<StrutCase> cases = {
        {"no docks", 3840, 1080, {}, left, left},
        {"panel on the left monitor: the left one", 3840, 1080, {leftBottomPanel}, left, {0, 0, 1920, 1050}},
        {"panel on the left monitor: the right one keeps all", 3840, 1080, {leftBottomPanel}, right, right},
        {"panel across both: the right one", 3840, 1080, {{0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, 3839}}, right,
         {1920, 0, 1920, 1050}},
        {"old strut (no ranges) covers the whole edge", 3840, 1080, {{0, 0, 0, 30}}, right, {1920, 0, 1920, 1050}},
        {"top bar on the right monitor", 3840, 1080, {{0, 0, 24, 0, 0, 0, 0, 0, 1920, 3839, 0, 0}}, right,
         {1920, 24, 1920, 1056}},
        {"top bar on the right monitor: the left one", 3840, 1080, {{0, 0, 24, 0, 0, 0, 0, 0, 1920, 3839, 0, 0}},
         left, left},
        {"left dock: the left monitor", 3840, 1080, {{48, 0, 0, 0, 0, 1079, 0, 0, 0, 0, 0, 0}}, left,
         {48, 0, 1872, 1080}},
        {"left dock: the right monitor", 3840, 1080, {{48, 0, 0, 0, 0, 1079, 0, 0, 0, 0, 0, 0}}, right, right},
        {"right dock on the right monitor", 3840, 1080, {{0, 48, 0, 0, 0, 0, 0, 1079, 0, 0, 0, 0}}, right,
         {1920, 0, 1872, 1080}},
        {"top and bottom panels on one monitor", 3840, 1080,
         {leftBottomPanel, {0, 0, 24, 0, 0, 0, 0, 0, 0, 1919, 0, 0}}, left, {0, 24, 1920, 1026}},
        // A shorter right monitor: a strut counts from the root window's bottom edge, 56 below it.
        {"panel at the bottom of a shorter monitor", 3200, 1080, {{0, 0, 0, 86, 0, 0, 0, 0, 0, 0, 1920, 3199}},
         {1920, 0, 1280, 1024}, {1920, 0, 1280, 994}},
        {"stacked: the upper monitor keeps all", 1920, 2160, {{0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, 1919}}, left, left},
        {"stacked: the lower monitor", 1920, 2160, {{0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, 1919}},
         {0, 1080, 1920, 1080}, {0, 1080, 1920, 1050}},
        {"a strut that would leave nothing", 3840, 1080, {{0, 0, 0, 1080, 0, 0, 0, 0, 0, 0, 0, 1919}}, left, left},
        {"a strut with an empty range reserves nothing", 3840, 1080, {{0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 5, 4}}, left,
         left},
    };
    for (const StrutCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Strut> struts;
        for (const std::vector<long>& values : c.struts) struts.push_back(partial(values, c.rootWidth, c.rootHeight));
        EXPECT_EQ(workAreaFromStruts(c.monitor, struts, c.rootWidth, c.rootHeight), c.expected);
    }
}

TEST(WorkAreaTest, OnlyTwelveOrFourValuesMakeAStrut) {
    for (std::size_t count : {0u, 1u, 5u, 11u, 13u}) {
        SCOPED_TRACE(count);
        EXPECT_FALSE(Strut::fromCardinals(std::vector<long>(count, 10), 1920, 1080).has_value());
    }
    // Negative values (a broken dock) reserve nothing rather than grow the monitor.
    const Strut s = partial({-5, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, 1919}, 1920, 1080);
    EXPECT_EQ(workAreaFromStruts({0, 0, 1920, 1080}, {s}, 1920, 1080), (PixelRect{0, 0, 1920, 1050}));
}

TEST(WorkAreaTest, AListedWorkAreaIsTheOneInsideTheMonitor) {
    const std::vector<long> listed = {1920, 0, 1920, 1080, 0, 27, 1920, 1023};
    EXPECT_EQ(workAreaFromList({0, 0, 1920, 1080}, listed), (PixelRect{0, 27, 1920, 1023}));
    EXPECT_EQ(workAreaFromList({1920, 0, 1920, 1080}, listed), (PixelRect{1920, 0, 1920, 1080}));
    // None inside (a monitor the list does not know yet), a list cut short, an empty entry.
    EXPECT_EQ(workAreaFromList({3840, 0, 1280, 1024}, listed), std::nullopt);
    EXPECT_EQ(workAreaFromList({0, 0, 1920, 1080}, {0, 27, 1920}), std::nullopt);
    EXPECT_EQ(workAreaFromList({0, 0, 1920, 1080}, {0, 0, 0, 0}), std::nullopt);
}

}  // namespace
