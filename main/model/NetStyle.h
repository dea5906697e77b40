// SPDX-License-Identifier: MIT
// How the net is drawn: base colour (drawn in three tones), pixel grid, strand width, dashes,
// and optional glow, shadow and highlight copies.
#pragma once

#include <optional>
#include <vector>

#include "platform/core/Color.h"

namespace swishy {

struct NetStyle {
    platform::Color color;
    double grid = 0;                 // art pixels across the hoop's height; 0: smooth strands
    double width = 0;                // points; 0: derived from the pixel size
    std::vector<double> dash;        // points; empty: solid strands
    std::optional<platform::Color> glow;
    std::optional<platform::Color> shadow;
    std::optional<platform::Color> highlight;

    bool operator==(const NetStyle&) const = default;
};

}  // namespace swishy
