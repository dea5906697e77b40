// SPDX-License-Identifier: MIT
// Wayland sessions: how one is recognised, which Qt platform the toy starts on, and the notice.
#include <gtest/gtest.h>

#include <string>

#include "platform/desktop/x11/WaylandSession.h"

namespace {

using namespace platform::x11;

TEST(WaylandSession, IsRecognisedByTheDisplayOrTheSessionType) {
    struct Case {
        const char* display;
        const char* type;
        bool wayland;
    };
    const Case cases[] = {
        {nullptr, nullptr, false}, {"", "", false},          {"wayland-0", nullptr, true},
        {nullptr, "wayland", true}, {nullptr, "x11", false}, {"", "tty", false},
        {"wayland-1", "x11", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isWaylandSession(c.display, c.type), c.wayland)
            << (c.display ? c.display : "(unset)") << " " << (c.type ? c.type : "(unset)");
}

TEST(WaylandSession, StartsOnXcbUnlessAnotherNonWaylandPlatformIsAsked) {
    struct Case {
        const char* requested;
        const char* platform;
    };
    const Case cases[] = {
        {nullptr, "xcb"}, {"", "xcb"}, {"xcb", "xcb"}, {"wayland", "xcb"}, {"wayland-egl", "xcb"},
        {"wayland;xcb", "xcb"}, {"offscreen", "offscreen"}, {"minimal", "minimal"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktopPlatform(c.requested), c.platform) << (c.requested ? c.requested : "(unset)");
}

TEST(WaylandSession, NoticeIsOneLineSayingWhatWorksAndWhatNot) {
    const std::string notice = waylandNotice;
    EXPECT_EQ(notice.find('\n'), std::string::npos);
    EXPECT_EQ(notice.rfind("swishy: ", 0), 0u);
    for (const char* says : {"XWayland", "pointer over the toy", "takes the clicks", "Space and Alt", "Always on Top"})
        EXPECT_NE(notice.find(says), std::string::npos) << says;
}

}  // namespace
