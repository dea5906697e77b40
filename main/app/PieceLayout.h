// SPDX-License-Identifier: MIT
// Where the toy needs windows of its own when it cannot be one window with an input shape (the
// X11 pieces on Wayland compositors without a layer shell): every rectangle of the overlay that
// shows something or takes a click, and nothing between. A window's whole rectangle takes
// clicks, so the rectangles follow what is drawn node by node instead of one box around the
// hoop: the ball with its grab disc in one, each other drawn node (the hoop's pictures, the net,
// the rim, the labels, the tether while it shows) in its own, and the hoop's solids grown by the
// grab margin. Plain arithmetic over the scene: tested headless.
#pragma once

#include <vector>

#include "platform/core/Geometry.h"
#include "platform/core/PixelRect.h"

namespace swishy {

class HoopScene;

// The rectangles (logical pixels of an overlay of `size`, y down), the ball's first, none
// inside another, empty before the scene is built.
std::vector<platform::PixelRect> overlayPieces(const HoopScene& scene, platform::Size size);

}  // namespace swishy
