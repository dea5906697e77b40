// A rectangle of whole pixels, y-down: window and device pixels as the window systems count them.
// Plain value, no dependencies.
#pragma once

namespace platform {

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    bool operator==(const PixelRect&) const = default;
};

}  // namespace platform
