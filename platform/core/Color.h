// SPDX-License-Identifier: MIT
// An sRGB colour with alpha, components in 0...1 (not premultiplied).
// grey(w) is taken as sRGB(w, w, w): there is no separate grey colour space on this platform.
#pragma once

namespace platform {

struct Color {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    static constexpr Color srgb(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
    static constexpr Color grey(double w, double a = 1) { return {w, w, w, a}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color white() { return {1, 1, 1, 1}; }

    // Each component (alpha too) moved the given fraction of the way towards `other`.
    constexpr Color blended(double fraction, Color other) const {
        return {r + (other.r - r) * fraction, g + (other.g - g) * fraction,
                b + (other.b - b) * fraction, a + (other.a - a) * fraction};
    }
    constexpr Color withAlpha(double alpha) const { return {r, g, b, alpha}; }

    constexpr bool operator==(const Color&) const = default;
};

}  // namespace platform
