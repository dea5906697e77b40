#include "platform/desktop/x11/WaylandSession.h"

#include <cstdlib>
#include <string_view>

namespace platform::x11 {

const char* const waylandNotice =
    "swishy: in this Wayland session Swishy runs as one X11 window through XWayland: dragging and flinging the "
    "ball, moving the hoop and right-click bounces work with the pointer over the toy, but the window takes the "
    "clicks over all of it, Space and Alt reach it only while an X11 window has the keyboard, and some "
    "compositors ignore Always on Top and the desktop level";

bool isWaylandSession(const char* waylandDisplay, const char* sessionType) {
    if (waylandDisplay && *waylandDisplay) return true;
    return sessionType && std::string_view(sessionType) == "wayland";
}

bool isWaylandSession() { return isWaylandSession(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE")); }

std::string desktopPlatform(const char* requested) {
    const std::string_view platform = requested ? requested : "";
    if (platform.empty() || platform.find("wayland") != std::string_view::npos) return "xcb";
    return std::string(platform);
}

}  // namespace platform::x11
