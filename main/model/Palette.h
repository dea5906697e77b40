// SPDX-License-Identifier: MIT
// A colour ramp that replaces an image's colours by luminance, from dark (first stop) to light.
// The recolouring itself (apply) lives with the art, which owns image handling.
#pragma once

#include <optional>
#include <vector>

#include "platform/core/Bitmap.h"
#include "platform/core/Color.h"

namespace swishy {

struct Palette {
    std::vector<platform::Color> stops;
    bool posterise = false;  // true: flat bands, one per stop; false: stops blended linearly

    // A recoloured copy of a premultiplied RGBA bitmap, or nothing when it cannot be recoloured
    // (an empty image, fewer than two stops). Defined in main/art.
    std::optional<platform::Bitmap> apply(const platform::Bitmap& image) const;

    bool operator==(const Palette&) const = default;
};

}  // namespace swishy
