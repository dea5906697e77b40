// SPDX-License-Identifier: MIT
// The tops of the user's windows as ledges for the ball: which parts of each window's top edge
// can be seen, given the windows stacked above it, in scene points (y up). Plain values and one
// function; it knows nothing of window systems (the shell hands the windows in, already in the
// scene's points) nor of physics (the scene makes the bodies).
#pragma once

#include <vector>

#include "platform/core/Geometry.h"

namespace swishy {

// A horizontal platform from x = left to x = right at height y, scene points.
struct Ledge {
    double left = 0;
    double right = 0;
    double y = 0;
    bool operator==(const Ledge&) const = default;
};

// Pieces shorter than this are no ledge: a sliver of a window's top between two windows above
// it that the ball could only balance on.
constexpr double minLedgeLength = 4;

// The visible parts of the windows' top edges. `windows` are bottom to top in stacking order.
// A part of a top edge inside a window above it (its top edge included, its bottom edge too) is
// left out, as are parts beyond the scene's left and right edges, and whole edges at or above the
// scene's top or at or below its floor. Left to right within a window, windows bottom to top.
std::vector<Ledge> visibleLedges(const std::vector<platform::Rect>& windows, platform::Size scene);

// The nearest distance from `p` to the ledge's segment.
double distanceToLedge(platform::Point p, const Ledge& ledge);

}  // namespace swishy
