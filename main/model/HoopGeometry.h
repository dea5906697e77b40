// Puts a HoopArt into the world: a box height in points, an origin (bottom-left corner of the
// box) and a side. Derives the rectangles that become bodies, sensors and bounds. A plain value:
// a changed hoop gets a new record.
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
    // A rectangle computed for the unflipped hoop, mirrored when flipped (same size).
    platform::Rect mirrored(const platform::Rect& unflipped) const;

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
