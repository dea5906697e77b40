// Which monitor the toy goes to for a saved choice, and the Screen menu's item titles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/app/ScreenChoice.h"

namespace {

using platform::Monitor;
using swishy::chooseMonitor;

Monitor named(const char* name, bool primary = false, const char* hint = "") {
    Monitor m;
    m.name = name;
    m.hint = hint;
    m.primary = primary;
    return m;
}

TEST(ScreenChoiceTest, TheChosenWhilePresentElseThePrimaryElseTheFirst) {
    struct Case {
        const char* what;
        std::vector<Monitor> monitors;
        const char* chosen;
        const char* expected;  // nullptr: none
    };
    const std::vector<Case> cases = {
        {"no monitors", {}, "HDMI-1", nullptr},
        {"nothing chosen: the primary", {named("DP-1"), named("HDMI-1", true)}, "", "HDMI-1"},
        {"chosen and present", {named("DP-1", true), named("HDMI-1")}, "HDMI-1", "HDMI-1"},
        {"chosen and absent: the primary", {named("DP-1"), named("eDP-1", true)}, "HDMI-1", "eDP-1"},
        {"absent, no primary marked: the first", {named("DP-1"), named("DP-2")}, "HDMI-1", "DP-1"},
        {"names are exact", {named("HDMI-1", true), named("HDMI-10")}, "HDMI-10", "HDMI-10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto monitor = chooseMonitor(c.monitors, c.chosen);
        if (!c.expected) {
            EXPECT_FALSE(monitor.has_value());
            continue;
        }
        ASSERT_TRUE(monitor.has_value());
        EXPECT_EQ(monitor->name, c.expected);
    }
}

TEST(ScreenChoiceTest, TitlesAreTheOutputNameWithTheHintBeside) {
    EXPECT_EQ(swishy::screenItemTitle(named("DP-1", false, "DELL U2720Q, 27\"")), "DP-1 (DELL U2720Q, 27\")");
    EXPECT_EQ(swishy::screenItemTitle(named("HEADLESS-1")), "HEADLESS-1");
}

}  // namespace
