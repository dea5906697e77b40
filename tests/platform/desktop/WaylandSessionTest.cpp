// SPDX-License-Identifier: MIT
// Wayland sessions: how one is recognised.
#include <gtest/gtest.h>

#include "platform/desktop/WaylandSession.h"

namespace {

using platform::isWaylandSession;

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

}  // namespace
