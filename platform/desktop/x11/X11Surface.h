// The overlay window's surface on X11: _NET_WM hints and states through the window manager, the
// XFixes input shape, the compositor's _NET_WM_CM_Sn selection watched through XFixes, the
// Shape extension's bounding shape, and frames put with XPutImage. All on Qt's own display
// connection, so that they stay in order with Qt's requests, and flushed where the event loop
// might otherwise sit on them.
//
// In a Wayland session (through XWayland) the Wayland compositor blends every window: the
// surface does not follow an X compositor there.
#pragma once

#include <memory>

#include "platform/desktop/OverlaySurface.h"
#include "platform/desktop/x11/X11Desktop.h"

namespace platform::x11 {

class SelectionWatch;

class X11Surface : public OverlaySurface {
public:
    // For the native window `window` of the running X11 QGuiApplication.
    explicit X11Surface(unsigned long window);
    ~X11Surface() override;

    void setInitialLevel(SurfaceLevel level) override;
    void setLevel(SurfaceLevel level) override;
    void shownFirst() override;
    void setInputRegion(const std::vector<PixelRect>& rects) override;
    bool followsCompositor() const override { return compositorWatch_ != nullptr; }
    bool compositorRunning() const override { return x11_.compositorRunning(); }
    void changeBoundingShape(ShapeChange change, const std::vector<PixelRect>& rects) override;
    void clearBoundingShape() override;
    void clearBackground() override;
    bool putFrame(const unsigned char* pixels, int width, int height, int bytesPerLine, int x, int y) override;
    void flush() override { x11_.flush(); }

private:
    X11Desktop x11_;
    unsigned long window_;
    std::unique_ptr<SelectionWatch> compositorWatch_;
};

}  // namespace platform::x11
