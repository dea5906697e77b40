#include "platform/desktop/WindowSystem.h"

#include "platform/desktop/NullSurface.h"
#include "platform/desktop/Services.h"
#include "platform/desktop/WaylandSession.h"
#include "platform/desktop/wayland/LayerShellOverlay.h"
#include "platform/desktop/wayland/KWinWindowWatch.h"
#include "platform/desktop/wayland/SwayWindowWatch.h"
#include "platform/desktop/x11/PieceWindows.h"
#include "platform/desktop/x11/SelectionWatch.h"
#include "platform/desktop/x11/X11Desktop.h"
#include "platform/desktop/x11/X11OverlaySurface.h"
#include "platform/desktop/x11/X11WindowWatch.h"

namespace platform {

namespace {

std::string env(const char* name) { return processEnv(name); }

const char* const xwaylandNotice =
    "swishy: in this Wayland session Swishy runs as one X11 window through XWayland: dragging and flinging the "
    "ball, moving the hoop and right-click bounces work with the pointer over the toy, but the window takes the "
    "clicks over all of it, Space and Alt reach it only while an X11 window has the keyboard, and some "
    "compositors ignore Always on Top and the desktop level";

const char* const layerShellNotice =
    "swishy: in this Wayland session Swishy is a layer surface of its own (the wlr layer shell): clicks pass "
    "around the toy, dragging, flinging, moving the hoop and right-click bounces work with the pointer over "
    "it, Always on Top lifts it above windows; Space and Alt never reach it (no Wayland program may read the "
    "keyboard system-wide)";

const char* const piecesNotice =
    "swishy: in this Wayland session Swishy's ball and hoop are small X11 windows of their own (through "
    "XWayland): clicks pass around them, dragging, flinging, moving the hoop and right-click bounces work with "
    "the pointer over them; Space and Alt never reach it (no Wayland program may read the keyboard system-wide)";

}  // namespace

bool parseDesktopPath(std::string_view name, std::optional<DesktopPath>& path) {
    if (name.empty() || name == "auto")
        path.reset();
    else if (name == "x11")
        path = DesktopPath::X11;
    else if (name == "layer-shell")
        path = DesktopPath::LayerShell;
    else if (name == "x11-pieces")
        path = DesktopPath::Pieces;
    else
        return false;
    return true;
}

DesktopChoice chooseDesktop(const DesktopRequest& request, const std::function<bool(std::string*)>& layerShell) {
    DesktopChoice choice;
    const std::string& qpa = request.qtPlatform;
    const bool qpaNamesWayland = qpa.find("wayland") != std::string::npos;
    if (request.forced == DesktopPath::X11 || (!request.forced && qpa == "xcb")) {
        choice.qtPlatform = "xcb";
        return choice;
    }
    if (request.forced == DesktopPath::Pieces) {
        choice.path = DesktopPath::Pieces;
        choice.qtPlatform = "xcb";
        return choice;
    }
    // Another platform asked for by name (tests run on offscreen): Qt alone, as asked.
    if (!request.forced && !qpa.empty() && !qpaNamesWayland) {
        choice.path = DesktopPath::QtOnly;
        choice.qtPlatform = qpa;
        return choice;
    }
    std::string whyNot;
    if (!request.waylandDisplay)
        whyNot = "no Wayland display (WAYLAND_DISPLAY is not set)";
    else if (layerShell(&whyNot)) {
        choice.path = DesktopPath::LayerShell;
        // Qt on Wayland for the menus, tray and dialogs; on XWayland where its Wayland plugin
        // (qt6-wayland) is missing: the overlay is ours either way.
        choice.qtPlatform = "wayland;xcb";
        return choice;
    }
    if (request.forced == DesktopPath::LayerShell) {
        choice.problem = "swishy: the layer-shell path cannot start: " + whyNot;
        return choice;
    }
    // XWayland: a Wayland session without the layer shell gets the pieces, which let clicks
    // through where no X input shape does; in an X11 session one window, and nothing to say.
    choice.qtPlatform = "xcb";
    if (request.waylandDisplay) {
        choice.path = DesktopPath::Pieces;
        choice.fallback = whyNot;
    }
    return choice;
}

DesktopChoice chooseDesktop(std::optional<DesktopPath> forced) {
    DesktopRequest request;
    request.forced = forced;
    if (!forced) {
        const std::string named = env("SWISHY_BACKEND");
        if (!parseDesktopPath(named, request.forced)) {
            DesktopChoice bad;
            bad.problem =
                "swishy: unknown backend '" + named + "' in SWISHY_BACKEND (layer-shell, x11-pieces, x11 or auto)";
            return bad;
        }
    }
    request.qtPlatform = env("QT_QPA_PLATFORM");
    request.waylandDisplay = !env("WAYLAND_DISPLAY").empty();
    std::unique_ptr<Surface> layerSurface;
    DesktopChoice choice = chooseDesktop(request, [&layerSurface](std::string* whyNot) {
        // libwayland would say this on stderr itself: the socket lives in XDG_RUNTIME_DIR.
        if (env("WAYLAND_DISPLAY").front() != '/' && env("XDG_RUNTIME_DIR").empty()) {
            *whyNot = "XDG_RUNTIME_DIR is not set, so the Wayland display cannot be found";
            return false;
        }
        // Made at the desktop level; the shell moves it as its settings say.
        layerSurface = wayland::LayerShellOverlay::create(SurfaceLevel::Desktop, whyNot);
        return layerSurface != nullptr;
    });
    if (choice.path == DesktopPath::LayerShell) choice.layerSurface = std::move(layerSurface);
    return choice;
}

std::unique_ptr<Surface> openSurface(DesktopChoice& choice, std::string* whyNot) {
    switch (choice.path) {
    case DesktopPath::LayerShell:
        if (!choice.layerSurface) {
            if (whyNot) *whyNot = "the layer surface was not made while choosing";
            return nullptr;
        }
        return std::move(choice.layerSurface);
    case DesktopPath::Pieces: return x11::PieceWindows::open(SurfaceLevel::Desktop, whyNot);
    case DesktopPath::X11: return x11::X11OverlaySurface::open(whyNot);
    case DesktopPath::QtOnly: break;
    }
    return std::make_unique<NullSurface>();
}

std::unique_ptr<WindowWatch> watchWindows(DesktopPath path) {
    switch (path) {
    case DesktopPath::X11:
    case DesktopPath::Pieces:
        // Through XWayland only the X11 windows are on the list.
        return std::make_unique<x11::X11WindowWatch>(isWaylandSession() ? "X11 windows only" : "");
    case DesktopPath::LayerShell:
        if (const std::string sway = env("SWAYSOCK"); !sway.empty())
            return std::make_unique<wayland::SwayWindowWatch>(sway);
        if (wayland::KWinWindowWatch::available()) return std::make_unique<wayland::KWinWindowWatch>();
        return nullptr;
    case DesktopPath::QtOnly: return nullptr;
    }
    return nullptr;
}

std::string displayProblem(const std::string& platformName) {
    if (platformName != "xcb") return {};  // Wayland (checked while choosing) or a test platform
    const std::string display = env("DISPLAY");
    if (display.empty()) {
        if (!env("WAYLAND_DISPLAY").empty())
            return "swishy: this Wayland session has no X11 display (DISPLAY is not set; Swishy needs XWayland "
                   "where the compositor offers no layer shell); to play without one, try 'swishy --replay FILE'";
        return "swishy: no X11 display (DISPLAY is not set); to play without one, try 'swishy --replay FILE'";
    }
    if (!x11::X11Desktop::canConnect())
        return "swishy: cannot open the X11 display '" + display + "'; to play without one, try 'swishy --replay FILE'";
    return {};
}

std::string sessionNotice(const DesktopChoice& choice) {
    if (choice.path == DesktopPath::LayerShell) return layerShellNotice;
    if (choice.path == DesktopPath::Pieces) {
        if (!isWaylandSession()) return {};  // forced in an X11 session: nothing new to say
        std::string notice = piecesNotice;
        if (!choice.fallback.empty()) notice += "; not a layer surface: " + choice.fallback;
        return notice;
    }
    if (choice.path != DesktopPath::X11 || !isWaylandSession()) return {};
    return xwaylandNotice;
}

std::unique_ptr<QObject> watchTrayHost(std::function<void()> onChange) {
    auto watch = std::make_unique<x11::SelectionWatch>("_NET_SYSTEM_TRAY_S", std::move(onChange));
    if (!watch->isWatching()) return nullptr;
    return watch;
}

}  // namespace platform
