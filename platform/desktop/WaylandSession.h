// SPDX-License-Identifier: MIT
// Whether this is a Wayland session, from the environment alone: the choice of path at start,
// and the X11 overlay (through XWayland there the Wayland compositor blends every window, so
// it follows no X compositor) ask it.
#pragma once

namespace platform {

// A Wayland session: WAYLAND_DISPLAY is set, or XDG_SESSION_TYPE says "wayland".
bool isWaylandSession(const char* waylandDisplay, const char* sessionType);
// The same, from the process environment.
bool isWaylandSession();

}  // namespace platform
