// SPDX-License-Identifier: MIT
// The toy's surface in an X11 session: one frameless, translucent tool window over the work area,
// made by Qt on its own display connection (so that Qt's window-manager hints and ours stay in
// order) but drawn by us: frames are drawn into a buffer of the window's device pixels and the
// changed areas put into the window with XPutImage, past Qt's backing store. The window never
// takes the keyboard focus, is shown without activation, skips the taskbar and the pager and
// stays on every workspace, just below ordinary windows or above them (_NET_WM_STATE, switched
// without re-creating the window). Where it takes pointer input is an XFixes input shape, sent
// only once the window is mapped (a shape set earlier leaves clicks with the manager's frame)
// and only when it changes: on an X server of its own, the shape of an input-only window just
// above it (InputCatcher), so that the grab areas following the ball cost the window manager and
// the compositor nothing, the window itself taking no clicks at all; in XWayland, the window's
// own. Its pointer events are Qt's (or the catcher's, handed over as Qt's), passed on with their
// positions; the catcher's come on a connection of their own (fd()), read at each frame's start
// while frames run.
//
// While a compositing manager runs, the window is translucent: its clear pixels show what lies
// beneath. Without one they would show black, so the window is shaped instead: its bounding
// shape is the set of pixels the frames draw (DrawnShape), kept up with every frame, and the
// desktop shows everywhere else (the toy with hard edges); the X server then clips the input
// shape to it. The compositor's selection is watched and the window switches between the two
// as one starts or stops, without being re-created. In a Wayland session (XWayland) the Wayland
// compositor blends every window, so the window stays translucent there.
#pragma once

#include <memory>
#include <string>

#include <QImage>

#include "platform/desktop/DrawnShape.h"
#include "platform/desktop/Surface.h"

namespace platform::x11 {

class InputCatcher;
class MonitorWatch;
class SelectionWatch;
class X11Desktop;

class X11OverlaySurface : public Surface {
public:
    // On the running X11 QGuiApplication; null, with why, without one.
    static std::unique_ptr<X11OverlaySurface> open(std::string* whyNot);
    ~X11OverlaySurface() override;

    SurfaceCapabilities capabilities() const override;
    // The catcher's pointer events, where they have a connection of their own.
    int fd() const override;
    void dispatch() override;
    bool hasQueuedEvents() const override;
    bool isAlive() const override;
    void releasePointer() override;

    void setLevel(SurfaceLevel level) override;
    SurfaceLevel level() const override { return level_; }
    void place(const PixelRect& workArea) override;
    void show() override;
    PixelRect frameOnScreen() const override { return frame_; }
    // RandR's monitors, each with its work area from the docks' struts.
    std::vector<Monitor> monitors() const override;

    int width() const override { return frame_.width; }
    int height() const override { return frame_.height; }
    double scale() const override;
    // From the first exposure on: frames drawn earlier would have nowhere to go.
    bool isConfigured() const override { return mapped_; }

    void setInputRegion(const std::vector<PixelRect>& deviceRects) override;
    void present(const std::vector<PixelRect>& logicalAreas, const DrawFunction& draw) override;
    void commitState() override;
    std::unique_ptr<InputSource> openInput() override;
    unsigned long nativeWindow() const override;

    // Shaped (no compositor) or translucent; switches now and asks for the whole frame again.
    // Following the compositor does this by itself; tests call it directly.
    void setShaped(bool shaped);
    bool isShaped() const { return shaped_; }
    // What the shaped mode knows of the drawn pixels (tests).
    const DrawnShape& drawnShape() const { return drawn_; }
    // Whether frames go to the server by shared memory (a local server with MIT-SHM).
    bool sharesFrameBuffer() const;
    // The window whose input shape is the input region: the catcher, or the overlay itself.
    unsigned long inputWindow() const;

    class Window;

private:
    X11OverlaySurface();
    void exposed();
    void pointer(const PointerEvent& event) {
        if (onPointer) onPointer(event);
    }
    void followCompositor();
    void restartShape();
    void sendRegion();
    PixelRect devicePixels() const;

    std::unique_ptr<Window> window_;
    std::unique_ptr<X11Desktop> x11_;
    std::unique_ptr<InputCatcher> catcher_;  // null in XWayland
    std::unique_ptr<SelectionWatch> compositorWatch_;
    std::unique_ptr<MonitorWatch> monitorWatch_;
    PixelRect frame_;
    SurfaceLevel level_ = SurfaceLevel::Desktop;
    bool shown_ = false;
    bool mapped_ = false;
    bool clearOnServer_ = false;  // mapped with a clear background and nothing put yet
    QImage buffer_;  // the frame, device pixels
    std::vector<PixelRect> region_;
    std::vector<PixelRect> sentRegion_;
    bool regionSent_ = false;
    bool shaped_ = false;
    bool shapedReported_ = false;
    bool closed_ = false;  // the catcher's connection broke
    DrawnShape drawn_;
};

}  // namespace platform::x11
