#include "platform/desktop/WindowSystem.h"

#include <QGuiApplication>
#include <QWindow>

#include <cstdlib>

#include "platform/desktop/QtInputSource.h"
#include "platform/desktop/x11/SelectionWatch.h"
#include "platform/desktop/x11/WaylandSession.h"
#include "platform/desktop/x11/X11Desktop.h"
#include "platform/desktop/x11/X11Input.h"
#include "platform/desktop/x11/X11Surface.h"

namespace platform {

namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

std::string desktopPlatform(const char* requested) { return x11::desktopPlatform(requested); }

std::string displayProblem(const std::string& platformName) {
    if (platformName != "xcb") return {};  // an explicit non-X11 platform (tests)
    const std::string display = env("DISPLAY");
    if (display.empty()) {
        if (!env("WAYLAND_DISPLAY").empty())
            return "swishy: this Wayland session has no X11 display (DISPLAY is not set; Swishy needs XWayland); to "
                   "play without one, try 'swishy --replay FILE'";
        return "swishy: no X11 display (DISPLAY is not set); to play without one, try 'swishy --replay FILE'";
    }
    if (!x11::X11Desktop::canConnect())
        return "swishy: cannot open the X11 display '" + display + "'; to play without one, try 'swishy --replay FILE'";
    return {};
}

std::string sessionNotice(const std::string& platformName) {
    return platformName == "xcb" && x11::isWaylandSession() ? x11::waylandNotice : "";
}

std::unique_ptr<OverlaySurface> openOverlaySurface(QWindow& window) {
    if (x11::X11Desktop().available()) return std::make_unique<x11::X11Surface>(window.winId());
    return std::make_unique<NullSurface>();
}

std::unique_ptr<InputSource> openInputSource(QWindow& window) {
    if (auto source = x11::openInputSource(window)) return source;
    return std::make_unique<QtInputSource>(window);
}

std::unique_ptr<QObject> watchTrayHost(std::function<void()> onChange) {
    auto watch = std::make_unique<x11::SelectionWatch>("_NET_SYSTEM_TRAY_S", std::move(onChange));
    if (!watch->isWatching()) return nullptr;
    return watch;
}

}  // namespace platform
