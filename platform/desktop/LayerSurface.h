// The overlay as a surface of our own beside Qt, on a window-system connection of its own: the
// seam between the shell's view of such a surface (main/app/LayerOverlay) and the two window
// systems that give one. A wlr layer surface covers the work area and takes clicks only in its
// input region (platform/desktop/wayland); where a compositor has no layer shell, small X11
// windows through XWayland show and take clicks only inside the region (platform/desktop/x11),
// since no input shape survives there.
//
// Nothing here runs on its own: the owner watches fd() and calls dispatch(). Positions and
// sizes are the surface's logical pixels, y down, (0, 0) at the work area's top-left corner.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/PixelRect.h"

class QImage;

namespace platform {

// One pointer event on the surface. Positions are surface-local logical pixels, y down.
struct PointerEvent {
    enum class Kind { Enter, Leave, Motion, Press, Release };
    Kind kind = Kind::Motion;
    double x = 0;
    double y = 0;
    int button = 0;  // Press and Release: 1 left, 2 middle, 3 right, 4 and up the others
};

class LayerSurface {
public:
    enum class Layer { Bottom, Top };

    virtual ~LayerSurface() = default;

    // The connection's file descriptor: call dispatch() when it is readable.
    virtual int fd() const = 0;
    // Reads and handles whatever arrived (callbacks run from here) and sends what is queued.
    // Never blocks.
    virtual void dispatch() = 0;
    // Events already read off the connection and waiting in the client library (a request
    // that waited on the server reads what came meanwhile): fd() will not say so, so the owner
    // asks before its event loop sleeps and dispatches them.
    virtual bool hasQueuedEvents() const { return false; }
    // False once the surface is gone for good (see onClosed).
    virtual bool isAlive() const = 0;

    // Just below ordinary windows (Bottom) or above them (Top), switched at run time.
    virtual void setLayer(Layer layer) = 0;
    virtual Layer layer() const = 0;

    // The surface's logical size (0 before it is known) and the integer scale of its buffers.
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual int scale() const = 0;
    virtual bool isConfigured() const = 0;

    // Where the surface goes on the screen (global logical pixels), for a surface whose place
    // its owner decides; a compositor that decides itself ignores it. Never calls onConfigure.
    virtual void place(const PixelRect& /*workArea*/) {}
    // Where it is on the screen as far as this client knows: the origin is (0, 0) where the
    // compositor does not tell (a layer surface).
    virtual PixelRect frameOnScreen() const { return {0, 0, width(), height()}; }
    // True when the surface shows pixels only inside its input region (separate windows): the
    // region must then hold everything that is drawn, not only what takes clicks.
    virtual bool showsOnlyInputRegion() const { return false; }
    // What this desktop cannot do for the surface, in plain words for the start-up line (empty
    // when nothing is known to be missing).
    virtual std::string limitations() const { return {}; }
    // The windows shown now, in global logical pixels, where the surface is several (the pieces);
    // empty for one surface.
    virtual std::vector<PixelRect> windowsOnScreen() const { return {}; }
    // Ends a press's hold on the pointer, so that a menu opened by it can take the pointer.
    virtual void releasePointer() {}
    // True when a frame may only follow the last one once onFrameDone says so.
    virtual bool pacesFrames() const { return true; }

    // Where clicks are taken, in logical pixels; everywhere else they reach what lies beneath.
    // Applied with the next present() (or commitState()), only when it changed. Empty: none.
    virtual void setInputRegion(const std::vector<PixelRect>& logicalRects) = 0;

    // Draws and shows a frame. `draw` is called once per area of a buffer that must be redrawn,
    // in device pixels, with a QImage over the whole buffer (Format_ARGB32_Premultiplied,
    // devicePixelRatio = scale()); it must paint every pixel of the area (clear ones included).
    using DrawFunction = std::function<void(QImage& buffer, const PixelRect& deviceArea)>;
    virtual void present(const std::vector<PixelRect>& logicalAreas, const DrawFunction& draw) = 0;
    // Sends pending state (input region, configure acknowledgement) without a new frame.
    virtual void commitState() = 0;

    // How many pixel buffers exist (tests: buffers are reused, not made per frame).
    virtual int bufferCount() const = 0;

    // Size or scale changed, the first configure included: present the whole surface again.
    std::function<void()> onConfigure;
    std::function<void(const PointerEvent&)> onPointer;
    // The compositor is ready for the next frame (surfaces that pace frames).
    std::function<void()> onFrameDone;
    // The surface is gone for good (output removed, compositor quit, connection lost), with why.
    std::function<void(const std::string& why)> onClosed;
};

}  // namespace platform
