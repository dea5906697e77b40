// The surface seam: what the overlay window asks of the window system beside what Qt does for it
// (a frameless, translucent tool window): window-manager hints and its level, where pointer input
// reaches it, whether a compositor blends it, its bounding shape when none does, and frames put
// straight into it. Each window system implements it (X11 in platform/desktop/x11); where none of
// ours runs (Qt's offscreen platform in tests) NullSurface does nothing and reports nothing.
// Rectangles are the window's device pixels, y down.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/core/PixelRect.h"

namespace platform {

// The desktop level sits just below ordinary windows; the floating level above them.
enum class SurfaceLevel { Desktop, Floating };

class OverlaySurface {
public:
    virtual ~OverlaySurface() = default;

    // Hints for a window not shown yet: not in the taskbar or the pager, on every workspace, at
    // this level.
    virtual void setInitialLevel(SurfaceLevel level) = 0;
    // Moves a shown window between the levels.
    virtual void setLevel(SurfaceLevel level) = 0;
    // The window has just been shown for the first time: keep it on every workspace.
    virtual void shownFirst() = 0;

    // Where pointer events reach the window; elsewhere they pass to the windows beneath. None:
    // no input at all. Only for a mapped window.
    virtual void setInputRegion(const std::vector<PixelRect>& rects) = 0;

    // Whether this window system tells compositing apart at all; when it does, whether a
    // compositor blends the window now, and onCompositorChange (from the event loop) when that
    // changes.
    virtual bool followsCompositor() const = 0;
    virtual bool compositorRunning() const = 0;
    std::function<void()> onCompositorChange;

    // The bounding shape: the only pixels of the window that show at all. Set goes out at once;
    // Add and Remove travel with the next frame.
    enum class ShapeChange { Set, Add, Remove };
    virtual void changeBoundingShape(ShapeChange change, const std::vector<PixelRect>& rects) = 0;
    // Back to the window's whole rectangle.
    virtual void clearBoundingShape() = 0;
    // No background: pixels the window uncovers keep what the screen showed until its own land.
    virtual void clearBackground() = 0;

    // Puts premultiplied 32-bit ARGB pixels (rows of bytesPerLine bytes) into the window at
    // (x, y). False when the window cannot take them so; nothing is sent then.
    virtual bool putFrame(const unsigned char* pixels, int width, int height, int bytesPerLine, int x, int y) = 0;

    // Sends what is buffered (requests made while the event loop idles would wait).
    virtual void flush() = 0;
};

// No window system of ours: every request does nothing.
class NullSurface : public OverlaySurface {
public:
    void setInitialLevel(SurfaceLevel) override {}
    void setLevel(SurfaceLevel) override {}
    void shownFirst() override {}
    void setInputRegion(const std::vector<PixelRect>&) override {}
    bool followsCompositor() const override { return false; }
    bool compositorRunning() const override { return true; }
    void changeBoundingShape(ShapeChange, const std::vector<PixelRect>&) override {}
    void clearBoundingShape() override {}
    void clearBackground() override {}
    bool putFrame(const unsigned char*, int, int, int, int, int) override { return false; }
    void flush() override {}
};

}  // namespace platform
