// SPDX-License-Identifier: MIT
// An image in memory: width x height pixels of 4 bytes (R, G, B, A), 8 bits per component,
// colour premultiplied by alpha, rows one after another with no gap (a row is width * 4 bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes, zero-filled when made

    Bitmap() = default;
    Bitmap(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4, 0) {}

    std::size_t rowBytes() const { return static_cast<std::size_t>(width) * 4; }
    bool isEmpty() const { return width <= 0 || height <= 0; }
    std::uint8_t* pixel(int x, int y) { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
    const std::uint8_t* pixel(int x, int y) const {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
};

}  // namespace platform
