// SPDX-License-Identifier: MIT
// Picks the window system's surface for the toy, once, at start: in a Wayland session whose
// compositor offers the wlr layer shell, a layer surface of our own beside Qt on its Wayland
// platform (menus, dialogs, tray); in one without (GNOME's mutter, weston), small X11 windows per
// piece of the toy through XWayland; in an X11 session one X11 window on Qt's xcb platform; a
// surface in memory elsewhere (Qt's offscreen platform in tests). A command-line or environment
// override forces a path. Also the start-up questions that depend on the window system: which Qt
// platform to start on, whether its display opens, and what to say in a Wayland session. This is
// the one file that knows the window systems; the shell asks the surface it returns and never
// which window system it is on.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop/Surface.h"
#include "platform/desktop/WindowWatch.h"

class QObject;

namespace platform {

// How the overlay reaches the screen.
enum class DesktopPath {
    X11,         // an X11 window on Qt's xcb platform (an X11 session, or XWayland when forced)
    LayerShell,  // a wlr layer surface of our own; Qt on its Wayland platform for the rest
    Pieces,      // small X11 windows of our own, one per piece of the toy; Qt on xcb for the rest
    QtOnly,      // another Qt platform asked for by QT_QPA_PLATFORM (tests: offscreen)
};

// The override's names: "x11", "layer-shell", "x11-pieces", and "auto" or "" (no override:
// `path` empty).
// False for another name.
bool parseDesktopPath(std::string_view name, std::optional<DesktopPath>& path);

// What the choice is made from.
struct DesktopRequest {
    std::optional<DesktopPath> forced;  // --backend or SWISHY_BACKEND
    std::string qtPlatform;             // QT_QPA_PLATFORM, empty when unset
    bool waylandDisplay = false;        // WAYLAND_DISPLAY is set
};
struct DesktopChoice {
    DesktopPath path = DesktopPath::X11;
    std::string qtPlatform;  // the Qt platform to start on
    std::string problem;     // set: nothing can start; one line saying why
    std::string fallback;    // set: a Wayland session on X11 pieces because the layer shell is not there (why)
    // The layer surface made while asking the compositor (the layer-shell path, chosen for this
    // process): asking and showing the toy are one connection, not two.
    std::unique_ptr<Surface> layerSurface;
};
// The choice, given whether the compositor offers a usable layer shell (asked only where it
// matters; sets its reason when it does not).
DesktopChoice chooseDesktop(const DesktopRequest& request, const std::function<bool(std::string* whyNot)>& layerShell);

// The choice for this process: the request from the environment (`forced` from the command
// line, else SWISHY_BACKEND), the layer shell asked for by connecting to the compositor.
DesktopChoice chooseDesktop(std::optional<DesktopPath> forced);
// The toy's surface for the choice, once Qt runs on choice.qtPlatform: the layer surface made
// while choosing, the X11 pieces or the X11 window (opened now), or a surface in memory. Null,
// with why in whyNot, when it cannot be opened.
std::unique_ptr<Surface> openSurface(DesktopChoice& choice, std::string* whyNot);

// The watch on the user's windows for the path (Bounce on Windows), not yet watching: on the X11
// paths the window manager's list (in a Wayland session only XWayland's windows, and it says so);
// on the layer shell sway's IPC where $SWAYSOCK names it, else KWin's scripting over D-Bus. Null
// where nothing tells where windows are.
std::unique_ptr<WindowWatch> watchWindows(DesktopPath path);

// Empty when the display for `platformName` can be reached; otherwise one line saying why not.
std::string displayProblem(const std::string& platformName);
// The line to print at start for this choice; empty when there is nothing to say (an X11
// session, tests).
std::string sessionNotice(const DesktopChoice& choice);

// Calls `onChange` from the event loop whenever a tray host may have started or quit (X11: the
// tray selection changing hands), for as long as the returned object lives; null where the
// window system tells nothing.
std::unique_ptr<QObject> watchTrayHost(std::function<void()> onChange);

}  // namespace platform
