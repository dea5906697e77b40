// SPDX-License-Identifier: MIT
// Recolouring by luminance: each pixel's brightness picks a colour from a 256-entry ramp built
// from the palette's stops; the pixel keeps its own alpha. Works on premultiplied RGBA bitmaps
// only: no image service, no Qt.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "main/model/Palette.h"

namespace swishy {

namespace {

struct RampEntry {
    double r = 0;
    double g = 0;
    double b = 0;
};

using Ramp = std::array<RampEntry, 256>;

// Posterised: the index range is cut into n equal bands, one flat stop each. Blended: the stops
// sit at equal steps along the ramp (with four stops, exactly at 0, 85, 170 and 255) and the
// entries between them are linear mixes.
Ramp makeRamp(const std::vector<platform::Color>& stops, bool posterise) {
    const int n = static_cast<int>(stops.size());
    Ramp ramp{};
    for (int j = 0; j < 256; ++j) {
        const double u = j / 255.0;
        if (posterise) {
            const int i = std::min(n - 1, static_cast<int>(u * n));
            ramp[j] = {stops[i].r, stops[i].g, stops[i].b};
        } else {
            const double p = u * (n - 1);
            const int i = std::min(n - 2, static_cast<int>(p));
            const double t = p - i;
            const platform::Color& s = stops[i];
            const platform::Color& e = stops[i + 1];
            ramp[j] = {s.r + (e.r - s.r) * t, s.g + (e.g - s.g) * t, s.b + (e.b - s.b) * t};
        }
    }
    return ramp;
}

std::uint8_t toByte(double v) {
    // Clamp, then truncate toward zero.
    return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

}  // namespace

std::optional<platform::Bitmap> Palette::apply(const platform::Bitmap& image) const {
    if (image.isEmpty()) return std::nullopt;
    // A buffer that does not match its dimensions cannot be walked safely: leave it alone.
    if (image.pixels.size() != image.rowBytes() * static_cast<std::size_t>(image.height)) return std::nullopt;
    // Every Color here is already sRGB (grey(w) is sRGB(w, w, w)), so every stop converts and
    // only the stop count can rule the recolouring out. Stop alpha is ignored.
    if (stops.size() < 2) return std::nullopt;

    const Ramp ramp = makeRamp(stops, posterise);

    // The decoder hands over premultiplied RGBA already, so drawing the image into the output
    // buffer is a plain copy; the remap then runs once over the copy, in buffer order.
    platform::Bitmap out = image;
    std::uint8_t* px = out.pixels.data();
    const std::size_t bytes = out.pixels.size();
    for (std::size_t i = 0; i < bytes; i += 4) {
        const double a = px[i + 3] / 255.0;
        if (a <= 0.004) continue;  // alpha bytes 0 and 1: left exactly as they are
        // Un-premultiply and weigh with the Rec. 709 luma weights (this summation order keeps
        // white at exactly 1).
        const double lum = (0.7152 * (px[i + 1] / 255.0 / a) + 0.2126 * (px[i] / 255.0 / a)) +
                           0.0722 * (px[i + 2] / 255.0 / a);
        const int k = static_cast<int>(std::clamp(lum, 0.0, 1.0) * 255.0);
        const RampEntry& c = ramp[k];
        px[i] = toByte(c.r * a * 255.0);
        px[i + 1] = toByte(c.g * a * 255.0);
        px[i + 2] = toByte(c.b * a * 255.0);
    }
    return out;
}

}  // namespace swishy
