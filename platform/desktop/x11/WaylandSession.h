// SPDX-License-Identifier: MIT
// Wayland sessions. Swishy's window states, input shapes and system-wide input polling are
// X11's, so inside a Wayland session it runs through XWayland on Qt's xcb platform. There the
// Wayland compositor blends every window, so the overlay stays translucent, but X11 programs
// see the pointer and the keys only while they are over or focused on an X11 window.
#pragma once

#include <string>

namespace platform::x11 {

// A Wayland session: WAYLAND_DISPLAY is set, or XDG_SESSION_TYPE says "wayland".
bool isWaylandSession(const char* waylandDisplay, const char* sessionType);
// The same, from the process environment.
bool isWaylandSession();

// The Qt platform to start on, given QT_QPA_PLATFORM (null or empty when unset): xcb when unset
// or when it names Wayland (the overlay needs X11), otherwise what it says (tests use offscreen).
std::string desktopPlatform(const char* requested);

// The one line Swishy prints when it starts in a Wayland session: what works there and what
// does not.
extern const char* const waylandNotice;

}  // namespace platform::x11
