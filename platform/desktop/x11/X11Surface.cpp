#include "platform/desktop/x11/X11Surface.h"

#include "platform/desktop/x11/SelectionWatch.h"
#include "platform/desktop/x11/WaylandSession.h"

namespace platform::x11 {

X11Surface::X11Surface(unsigned long window) : window_(window) {
    // The watch goes first, so that no change slips in between a check and the watching.
    if (x11_.available() && !isWaylandSession())
        compositorWatch_ = std::make_unique<SelectionWatch>("_NET_WM_CM_S", [this] {
            if (onCompositorChange) onCompositorChange();
        });
}

X11Surface::~X11Surface() = default;

void X11Surface::setInitialLevel(SurfaceLevel level) { x11_.setInitialStates(window_, level == SurfaceLevel::Floating); }

void X11Surface::setLevel(SurfaceLevel level) { x11_.requestLayer(window_, level == SurfaceLevel::Floating); }

void X11Surface::shownFirst() { x11_.requestAllDesktops(window_); }

void X11Surface::setInputRegion(const std::vector<PixelRect>& rects) { x11_.setInputShape(window_, rects); }

void X11Surface::changeBoundingShape(ShapeChange change, const std::vector<PixelRect>& rects) {
    x11_.changeBoundingShape(window_, change, rects);
}

void X11Surface::clearBoundingShape() { x11_.clearBoundingShape(window_); }

void X11Surface::clearBackground() { x11_.clearBackground(window_); }

bool X11Surface::putFrame(const unsigned char* pixels, int width, int height, int bytesPerLine, int x, int y) {
    return x11_.putImage(window_, pixels, width, height, bytesPerLine, x, y);
}

}  // namespace platform::x11
