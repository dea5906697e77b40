// SPDX-License-Identifier: MIT
// The hoop's proportions as fractions of its art box, shared by the picture and the physics.
// x fields are fractions of the box width W, y fields of the box height h, measured from the
// box's bottom-left corner in the unflipped hoop (rim pointing left from the backboard).
#pragma once

namespace swishy {

struct HoopArt {
    double aspect = 0;              // box width / box height
    double rimY = 0;                // y: rim line
    double rimThickness = 0;        // y
    double rimTipX = 0;             // x: rim's free end
    double backboardX = 0;          // x: backboard edge on the rim's side
    double backboardThickness = 0;  // x
    double backboardBottom = 0;     // y
    double backboardTop = 0;        // y
    double poleX = 0;               // x: centre line of the pole
    double poleThickness = 0;       // x
    double poleTop = 0;             // y
    double baseHeight = 0;          // y
    double baseLeft = 0;            // x
    double baseRight = 0;           // x
    double netDrop = 0;             // y: how far the net hangs below the rim line
    double netTaper = 0;            // fraction of the rim span taken off the net's bottom

    bool operator==(const HoopArt&) const = default;
};

}  // namespace swishy
