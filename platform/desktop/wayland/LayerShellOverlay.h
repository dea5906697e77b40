// SPDX-License-Identifier: MIT
// The overlay as a wlr layer surface: a native Wayland client of its own, for compositors that
// offer zwlr_layer_shell_v1 (KWin/Plasma, sway and the other wlroots compositors). It covers one
// output of the shell's choosing (anchored to all four edges, exclusive zone 0, so panels' zones
// give the work area), takes the keyboard only while its menu is open (and then shows above the
// windows), sits at the desktop level (BOTTOM) or above windows (TOP), lets clicks through outside
// its input region, and draws into wl_shm buffers it reuses.
//
// It owns its own Wayland connection (Qt's is not reachable from outside its platform plugin);
// the shell watches fd() and calls dispatch(). Nothing here runs on its own: no thread, no
// timer. At rest (no present() calls) it sends nothing and asks for no frame callbacks.
//
// It knows nothing of the scene or of Qt beyond QImage as a view of a pixel buffer: no
// QPainter, no widgets. Wayland headers stay in the .cpp.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/PixelRect.h"
#include "platform/desktop/Surface.h"

class QImage;

namespace platform::wayland {

class LayerShellOverlay : public Surface {
public:
    // Connects to WAYLAND_DISPLAY and makes the layer surface (not yet mapped: it maps with the
    // first present() after the first configure). Null, with the reason in whyNot, when there is
    // no Wayland display or the compositor offers no usable layer shell.
    static std::unique_ptr<LayerShellOverlay> create(SurfaceLevel layer, std::string* whyNot);
    ~LayerShellOverlay() override;
    LayerShellOverlay(const LayerShellOverlay&) = delete;
    LayerShellOverlay& operator=(const LayerShellOverlay&) = delete;

    // The menu is drawn in the surface (Qt's popups cannot be placed beside it); frames follow
    // the compositor's frame callbacks; the compositor does not say where the surface is. What
    // the compositor sends is read as it comes: read at each frame's start instead, sway 1.7
    // crashed on a drag's release after the menu closed.
    SurfaceCapabilities capabilities() const override {
        return {.menuDrawnInSurface = true,
                .framesPacedByCompositor = true,
                .keysReachMenuInSurface = true,
                .knowsScreenOrigin = false};
    }

    // The connection's file descriptor: call dispatch() when it is readable.
    int fd() const override;
    // Reads and handles whatever the compositor sent (callbacks run from here) and sends what is
    // queued. Never blocks.
    void dispatch() override;
    // False once the compositor closed the surface or the connection failed (see onClosed).
    bool isAlive() const override;

    // The layer, switched at run time (applied at once; on KWin through an unmap and a new
    // configure, so onConfigure follows).
    void setLevel(SurfaceLevel layer) override;
    SurfaceLevel level() const override;
    // While the menu is open: the top layer and the keyboard (exclusive), then back.
    void setMenuOpen(bool open) override;
    // The compositor gives the surface its place and size (the output less the panels' zones).
    void place(const PixelRect&) override {}
    // The compositor's outputs by name (wl_output 4), the first standing for the primary; each
    // one's work area is all of it (the compositor keeps the surface clear of panels). The surface
    // goes on the chosen one as a new layer surface; when its output goes away it moves to the
    // first one left, and onMonitorsChanged says so.
    std::vector<Monitor> monitors() const override;
    void setMonitor(const std::string& name) override;

    // The surface's logical size from the last configure (0 before the first one) and the
    // output's integer scale: buffers are width() * scale() by height() * scale() pixels.
    int width() const override;
    int height() const override;
    double scale() const override;
    // The bound output's current mode's.
    double refreshRate() const override;
    bool isConfigured() const override;

    // Where clicks are taken, in device pixels (sent in logical ones, grown to whole ones);
    // everywhere else they reach what lies beneath. Applied with the next present() (or
    // commitState()), only when it changed. Empty: none.
    void setInputRegion(const std::vector<PixelRect>& deviceRects) override;

    // Draws and shows a frame. `draw` is called once per area of the back buffer that must be
    // redrawn: this frame's areas plus what that buffer missed since it last showed, in device
    // pixels, with a QImage over the whole buffer (Format_ARGB32_Premultiplied, device pixels,
    // devicePixelRatio = scale()); it must paint every pixel of the area (clear ones included).
    // Only this frame's areas are reported damaged. Does nothing before the first configure.
    // Asks for a frame callback: onFrameDone says when the next frame is welcome.
    void present(const std::vector<PixelRect>& logicalAreas, const DrawFunction& draw) override;
    // Commits pending state (input region, configure acknowledgement) without a new frame.
    void commitState() override;

    // onFrameDone comes once after a present() (presents made before it comes share it), or when
    // a buffer comes back after a present() found none free; a compositor may hold it back while
    // the surface is hidden. onClosed: output removed, compositor quit, protocol error.

    // How many wl_shm buffers exist (tests: buffers are reused, not made per frame).
    int bufferCount() const;

    struct Impl;

private:
    explicit LayerShellOverlay(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::wayland
