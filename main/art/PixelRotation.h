// SPDX-License-Identifier: MIT
// Turning pixel art without ruining it. A pixel-art image rotated by sampling its pixels
// directly turns round shapes into jagged, square-ish blobs at most angles, and a smooth
// rotation blurs it. This rotates at the art's own resolution in the manner of RotSprite: the
// image is first enlarged eight times with Scale2x (which rounds diagonal steps instead of
// blocking them up), and each pixel of the result takes the nearest enlarged pixel under it.
// Thin lines drawn on the art would break into crumbs that way, so the seams (the darkest shade
// inside the outline) are painted over before the turn and drawn again after it, as one-pixel
// lines through the turned places of their pixels; where the turn opens the outline, it is
// closed in the outline's colour. The result keeps the art's size and palette: no colour
// appears that the art lacks.
#pragma once

#include <vector>

#include "platform/core/Bitmap.h"

namespace swishy {

// `art` turned by `radians` anticlockwise (as a scene rotation appears on screen) about
// its centre, in an image of the same size; what falls outside is clear.
platform::Bitmap rotatePixelArt(const platform::Bitmap& art, double radians);
// `count` turns of `art` a full turn / count apart, the first the art unturned, enlarging it once.
// For a square picture and a count divisible by four, only the first quarter's turns are made;
// the others are those turned by whole quarters, pixel for pixel.
std::vector<platform::Bitmap> pixelArtTurns(const platform::Bitmap& art, int count);

// Scale2x: each pixel becomes 2 x 2, a corner taking the colour of the two neighbours beside it
// where those agree and the other two do not.
platform::Bitmap scale2x(const platform::Bitmap& art);

}  // namespace swishy
