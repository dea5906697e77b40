#include "platform/desktop/WindowSystem.h"

#include <QGuiApplication>
#include <QWindow>

#include <cstdlib>

#include "platform/desktop/QtInputSource.h"
#include "platform/desktop/wayland/LayerShellOverlay.h"
#include "platform/desktop/x11/SelectionWatch.h"
#include "platform/desktop/x11/WaylandSession.h"
#include "platform/desktop/x11/PieceWindows.h"
#include "platform/desktop/x11/X11Desktop.h"
#include "platform/desktop/x11/X11Input.h"
#include "platform/desktop/x11/X11Surface.h"

namespace platform {

namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The surface made while choosing, kept for the shell: asking the compositor and opening the
// overlay are one connection, not two.
std::unique_ptr<wayland::LayerShellOverlay>& chosenLayerShell() {
    static std::unique_ptr<wayland::LayerShellOverlay> layer;
    return layer;
}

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

const char* desktopPathName(DesktopPath path) {
    switch (path) {
    case DesktopPath::X11: return "x11";
    case DesktopPath::LayerShell: return "layer-shell";
    case DesktopPath::Pieces: return "x11-pieces";
    case DesktopPath::QtOnly: break;
    }
    return "qt";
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
    return chooseDesktop(request, [](std::string* whyNot) {
        // libwayland would say this on stderr itself: the socket lives in XDG_RUNTIME_DIR.
        if (env("WAYLAND_DISPLAY").front() != '/' && env("XDG_RUNTIME_DIR").empty()) {
            *whyNot = "XDG_RUNTIME_DIR is not set, so the Wayland display cannot be found";
            return false;
        }
        // Made at the desktop level; the shell moves it as its settings say.
        chosenLayerShell() = wayland::LayerShellOverlay::create(wayland::LayerShellOverlay::Layer::Bottom, whyNot);
        return chosenLayerShell() != nullptr;
    });
}

std::unique_ptr<LayerSurface> takeLayerSurface(DesktopPath path, std::string* whyNot) {
    if (path == DesktopPath::LayerShell) return std::move(chosenLayerShell());
    if (path == DesktopPath::Pieces) return x11::PieceWindows::open(LayerSurface::Layer::Bottom, whyNot);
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
        if (!x11::isWaylandSession()) return {};  // forced in an X11 session: nothing new to say
        std::string notice = piecesNotice;
        if (!choice.fallback.empty()) notice += " (no layer shell here: " + choice.fallback + ")";
        return notice;
    }
    if (choice.path != DesktopPath::X11 || !x11::isWaylandSession()) return {};
    return x11::waylandNotice;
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
