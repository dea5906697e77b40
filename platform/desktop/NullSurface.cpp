#include "platform/desktop/NullSurface.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <utility>

namespace platform {

NullSurface::NullSurface(SurfaceCapabilities capabilities, bool sizedByCompositor)
    : capabilities_(capabilities), sizedByCompositor_(sizedByCompositor) {
    if (capabilities_.eventsWaitForFrames && ::pipe2(connection_, O_CLOEXEC | O_NONBLOCK) != 0)
        connection_[0] = connection_[1] = -1;
}

NullSurface::~NullSurface() {
    for (int end : connection_)
        if (end >= 0) ::close(end);
}

void NullSurface::arrive(const PointerEvent& event) {
    arrived_.push_back(event);
    const char byte = 1;
    if (connection_[1] >= 0) (void)!::write(connection_[1], &byte, 1);
}

void NullSurface::dispatch() {
    ++dispatches;
    char bytes[64];
    while (connection_[0] >= 0 && ::read(connection_[0], bytes, sizeof bytes) > 0) {
    }
    for (const PointerEvent& e : std::exchange(arrived_, {}))
        if (onPointer) onPointer(e);
}

void NullSurface::place(const PixelRect& workArea) {
    placed = workArea;
    if (sizedByCompositor_) return;
    width_ = workArea.width;
    height_ = workArea.height;
    configured_ = true;
}

PixelRect NullSurface::frameOnScreen() const {
    if (!capabilities_.knowsScreenOrigin) return {0, 0, width_, height_};
    return {placed.x, placed.y, width_, height_};
}

std::vector<PixelRect> NullSurface::windowsOnScreen() const {
    if (!capabilities_.regionIsSeparateWindows) return {};
    std::vector<PixelRect> shown;
    for (const PixelRect& r : region) shown.push_back({placed.x + r.x, placed.y + r.y, r.width, r.height});
    return shown;
}

void NullSurface::configure(int width, int height, double scale) {
    width_ = width;
    height_ = height;
    scale_ = scale;
    configured_ = true;
    if (onConfigure) onConfigure();
}

void NullSurface::present(const std::vector<PixelRect>& logicalAreas, const DrawFunction& draw) {
    if (!configured_) return;
    const int w = int(std::lround(width_ * scale_)), h = int(std::lround(height_ * scale_));
    if (buffer.width() != w || buffer.height() != h) {
        buffer = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        buffer.fill(0);
    }
    buffer.setDevicePixelRatio(scale_);
    const PixelRect whole{0, 0, w, h};
    std::vector<PixelRect> areas;
    for (const PixelRect& a : logicalAreas) {
        const PixelRect area = whole.intersected(a.scaledOut(scale_));
        if (area.isEmpty()) continue;
        draw(buffer, area);
        areas.push_back(area);
    }
    region = pendingRegion_;
    presents.push_back(std::move(areas));
}

}  // namespace platform
