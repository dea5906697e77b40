// SPDX-License-Identifier: MIT
// The path chosen at start from the override, QT_QPA_PLATFORM and the session, the layer shell
// asked for only where it matters, and the start-up line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/desktop/WindowSystem.h"

namespace {

using platform::DesktopPath;

TEST(WindowSystem, ParsesTheOverrideNames) {
    std::optional<DesktopPath> path = DesktopPath::X11;
    EXPECT_TRUE(platform::parseDesktopPath("auto", path));
    EXPECT_FALSE(path);
    EXPECT_TRUE(platform::parseDesktopPath("layer-shell", path));
    EXPECT_EQ(path, DesktopPath::LayerShell);
    EXPECT_TRUE(platform::parseDesktopPath("x11", path));
    EXPECT_EQ(path, DesktopPath::X11);
    EXPECT_TRUE(platform::parseDesktopPath("x11-pieces", path));
    EXPECT_EQ(path, DesktopPath::Pieces);
    EXPECT_TRUE(platform::parseDesktopPath("", path));
    EXPECT_FALSE(path);
    for (const char* bad : {"wayland", "X11", "layershell", "xcb"}) EXPECT_FALSE(platform::parseDesktopPath(bad, path)) << bad;
}

TEST(WindowSystem, ChoosesTheLayerShellInAWaylandSessionThatOffersItElseThePieces) {
    struct Case {
        std::optional<DesktopPath> forced;
        const char* qpa;
        bool waylandDisplay;
        bool offered;
        DesktopPath path;
        const char* platform;  // empty: a problem instead
        bool asks;             // the compositor is asked
    };
    const Case cases[] = {
        // An X11 session: X11, nothing asked.
        {{}, "", false, false, DesktopPath::X11, "xcb", false},
        // A Wayland session: the layer shell where offered, else the pieces through XWayland.
        {{}, "", true, true, DesktopPath::LayerShell, "wayland;xcb", true},
        {{}, "wayland", true, true, DesktopPath::LayerShell, "wayland;xcb", true},
        {{}, "", true, false, DesktopPath::Pieces, "xcb", true},
        {{}, "wayland", true, false, DesktopPath::Pieces, "xcb", true},
        // QT_QPA_PLATFORM=xcb keeps X11; another platform (tests) is Qt alone.
        {{}, "xcb", true, true, DesktopPath::X11, "xcb", false},
        {{}, "offscreen", true, true, DesktopPath::QtOnly, "offscreen", false},
        // Forced: X11 always; the layer shell where offered, else nothing starts.
        {DesktopPath::X11, "", true, true, DesktopPath::X11, "xcb", false},
        {DesktopPath::X11, "offscreen", false, false, DesktopPath::X11, "xcb", false},
        {DesktopPath::LayerShell, "", true, true, DesktopPath::LayerShell, "wayland;xcb", true},
        {DesktopPath::LayerShell, "offscreen", true, true, DesktopPath::LayerShell, "wayland;xcb", true},
        {DesktopPath::LayerShell, "", true, false, DesktopPath::X11, "", true},
        {DesktopPath::LayerShell, "", false, true, DesktopPath::X11, "", false},
        // Forced pieces: in any session (an X11 one too), nothing asked.
        {DesktopPath::Pieces, "", true, true, DesktopPath::Pieces, "xcb", false},
        {DesktopPath::Pieces, "", false, false, DesktopPath::Pieces, "xcb", false},
        {DesktopPath::Pieces, "offscreen", false, false, DesktopPath::Pieces, "xcb", false},
    };
    int index = 0;
    for (const Case& c : cases) {
        bool asked = false;
        const platform::DesktopChoice choice = platform::chooseDesktop(
            {.forced = c.forced, .qtPlatform = c.qpa, .waylandDisplay = c.waylandDisplay}, [&](std::string* whyNot) {
                asked = true;
                if (!c.offered) *whyNot = "no layer shell";
                return c.offered;
            });
        SCOPED_TRACE(index++);
        EXPECT_EQ(asked, c.asks);
        if (*c.platform) {
            EXPECT_EQ(choice.path, c.path);
            EXPECT_EQ(choice.qtPlatform, c.platform);
            EXPECT_EQ(choice.problem, "");
        } else {
            EXPECT_NE(choice.problem.find("layer-shell"), std::string::npos) << choice.problem;
        }
        // Why a Wayland session fell back to the pieces is kept for the start-up line.
        EXPECT_EQ(choice.fallback, asked && !c.offered && !c.forced ? "no layer shell" : "");
    }
}

TEST(WindowSystem, TheStartUpLineSaysWhichPathRuns) {
    platform::DesktopChoice layer;
    layer.path = DesktopPath::LayerShell;
    const std::string notice = platform::sessionNotice(layer);
    EXPECT_EQ(notice.find('\n'), std::string::npos);
    for (const char* says : {"swishy: ", "layer surface", "Space and Alt", "Always on Top"})
        EXPECT_NE(notice.find(says), std::string::npos) << says;
    platform::DesktopChoice tests;
    tests.path = DesktopPath::QtOnly;
    EXPECT_EQ(platform::sessionNotice(tests), "");

    // The pieces: in a Wayland session they say so, and why the layer shell is not used; forced
    // in an X11 session there is nothing to say.
    const std::optional<std::string> saved =
        std::getenv("WAYLAND_DISPLAY") ? std::optional<std::string>(std::getenv("WAYLAND_DISPLAY")) : std::nullopt;
    platform::DesktopChoice pieces;
    pieces.path = DesktopPath::Pieces;
    pieces.fallback = "no layer shell";
    setenv("WAYLAND_DISPLAY", "wayland-9", 1);
    const std::string said = platform::sessionNotice(pieces);
    for (const char* says : {"swishy: ", "X11 windows", "clicks pass", "Space and Alt", "no layer shell"})
        EXPECT_NE(said.find(says), std::string::npos) << says;
    // One X11 window through XWayland, forced: it says what it costs.
    platform::DesktopChoice xwayland;
    xwayland.path = DesktopPath::X11;
    const std::string forced = platform::sessionNotice(xwayland);
    EXPECT_EQ(forced.find('\n'), std::string::npos);
    for (const char* says : {"swishy: ", "XWayland", "pointer over the toy", "takes the clicks", "Space and Alt",
                             "Always on Top"})
        EXPECT_NE(forced.find(says), std::string::npos) << says;
    unsetenv("WAYLAND_DISPLAY");
    const char* type = std::getenv("XDG_SESSION_TYPE");
    if (!type || std::string(type) != "wayland") {
        EXPECT_EQ(platform::sessionNotice(pieces), "");
    }
    if (saved) setenv("WAYLAND_DISPLAY", saved->c_str(), 1);
}

// The windows Bounce on Windows can see: on the X11 paths the window manager's list, which in a
// Wayland session holds only XWayland's windows (the menu's tooltip says so); none under Qt alone.
TEST(WindowSystem, TheWindowWatchSaysWhatItCannotSee) {
    EXPECT_EQ(platform::watchWindows(DesktopPath::QtOnly), nullptr);
    const std::optional<std::string> saved =
        std::getenv("WAYLAND_DISPLAY") ? std::optional<std::string>(std::getenv("WAYLAND_DISPLAY")) : std::nullopt;
    setenv("WAYLAND_DISPLAY", "wayland-9", 1);
    for (DesktopPath path : {DesktopPath::X11, DesktopPath::Pieces}) {
        const auto watch = platform::watchWindows(path);
        ASSERT_NE(watch, nullptr);
        EXPECT_EQ(watch->limitation(), "X11 windows only");
        EXPECT_TRUE(watch->windows().empty()) << "nothing before it is asked to watch";
    }
    unsetenv("WAYLAND_DISPLAY");
    const char* type = std::getenv("XDG_SESSION_TYPE");
    if (!type || std::string(type) != "wayland") {
        EXPECT_EQ(platform::watchWindows(DesktopPath::X11)->limitation(), "");
    }
    if (saved) setenv("WAYLAND_DISPLAY", saved->c_str(), 1);
}

}  // namespace
