// SPDX-License-Identifier: MIT
// Puts a HoopArt into the world: a box height in points, an origin (bottom-left corner of the
// box) and a side. Derives every point and rectangle that the bodies, the net, the pictures, the
// sensor and the bounds are made from, so that they agree by construction and no caller mirrors or
// scales a fraction itself. A plain value: a changed hoop gets a new record.
#pragma once

#include <array>

#include "main/model/HoopArt.h"
#include "platform/core/Geometry.h"

namespace swishy {

struct HoopGeometry {
    HoopArt art;
    double height = 0;        // points
    platform::Point origin;   // bottom-left corner of the art box
    bool flipped = false;     // mirrored left to right within the box

    double width() const { return art.aspect * height; }
    // x of a width fraction, mirrored about the box's centre line when flipped.
    double x(double fraction) const;
    // y of a height fraction; flipping never changes y.
    double y(double fraction) const { return origin.y + fraction * height; }
    // An x computed for the unflipped hoop, mirrored about the box's centre line when flipped.
    double mirroredX(double unflippedX) const;
    // A rectangle computed for the unflipped hoop, mirrored when flipped (same size).
    platform::Rect mirrored(const platform::Rect& unflipped) const;

    // The rim line, on which the rim's ends lie and from which the net hangs.
    double rimLineY() const { return y(art.rimY); }
    // The rim's free end and its end at the backboard, both on the rim line.
    platform::Point rimTip() const { return {x(art.rimTipX), rimLineY()}; }
    platform::Point rimBack() const { return {x(art.backboardX), rimLineY()}; }
    // The net's bottom corners below the rim's tip and back end: the net's drop below the rim
    // line, each taken in by half the taper of the rim span.
    double netDropHeight() const { return art.netDrop * height; }
    platform::Point netBottomTip() const;
    platform::Point netBottomBack() const;

    platform::Rect baseRect() const;
    platform::Rect poleRect() const;
    platform::Rect backboardRect() const;

    // Base, pole, backboard: the solid parts that can be grabbed when the stand is shown.
    std::array<platform::Rect, 3> grabRects() const;
    // The area the hoop occupies: backboard and rim-and-net area, plus pole and base if asked.
    platform::Rect contentBounds(bool includingStand) const;
    // The thin strip just below the rim line that a scoring ball passes through.
    platform::Rect scoreSensorRect() const;

    bool operator==(const HoopGeometry&) const = default;
};

}  // namespace swishy
