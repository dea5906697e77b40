// SPDX-License-Identifier: MIT
// A rectangle of whole pixels, y-down: window and device pixels as the window systems count them.
// Plain value, nothing but the standard library.
#pragma once

#include <algorithm>
#include <cmath>

namespace platform {

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    // The whole of `r` lies inside.
    bool contains(const PixelRect& r) const {
        return r.x >= x && r.y >= y && r.x + r.width <= x + width && r.y + r.height <= y + height;
    }
    // The common part; empty (all zero) when there is none.
    PixelRect intersected(const PixelRect& r) const {
        const int x0 = std::max(x, r.x), y0 = std::max(y, r.y);
        const int x1 = std::min(x + width, r.x + r.width), y1 = std::min(y + height, r.y + r.height);
        return x1 > x0 && y1 > y0 ? PixelRect{x0, y0, x1 - x0, y1 - y0} : PixelRect{};
    }
    // The bounding box of both; an empty one counts as nothing.
    PixelRect united(const PixelRect& r) const {
        if (isEmpty()) return r;
        if (r.isEmpty()) return *this;
        const int x0 = std::min(x, r.x), y0 = std::min(y, r.y);
        const int x1 = std::max(x + width, r.x + r.width), y1 = std::max(y + height, r.y + r.height);
        return {x0, y0, x1 - x0, y1 - y0};
    }
    long area() const { return isEmpty() ? 0 : long(width) * height; }
    // The same rectangle at `scale` pixels to one of these (logical to device pixels), grown to
    // whole pixels.
    PixelRect scaledOut(double scale) const {
        const int x0 = int(std::floor(x * scale)), y0 = int(std::floor(y * scale));
        const int x1 = int(std::ceil((x + width) * scale)), y1 = int(std::ceil((y + height) * scale));
        return {x0, y0, x1 - x0, y1 - y0};
    }
    bool operator==(const PixelRect&) const = default;
};

}  // namespace platform
