// SPDX-License-Identifier: MIT
// The arithmetic between the desktop's pixels and the scene: where the overlay window goes, how a
// window pixel becomes a scene point, and which pixels of the window must take clicks while it
// otherwise lets them through. Plain values, no Qt and no X11, so it is tested headless.
//
// Window pixels are y-down with (0, 0) at the window's top-left corner; Qt's logical pixels are
// scene points, and a device pixel is 1 / devicePixelRatio of one. Scene points are y-up from
// the window's bottom-left corner: scene y = window height - local y.
#pragma once

#include <vector>

#include "platform/core/Geometry.h"
#include "platform/core/PixelRect.h"

namespace swishy {

class HoopScene;

using platform::PixelRect;

// The overlay's frame on a screen with the given geometry and available geometry (panels left
// out), both y-down in logical pixels: the available geometry, one pixel shorter when it is the
// whole screen (a window manager may lift an undecorated window the size of the monitor into
// its fullscreen layer, above every other window).
PixelRect overlayFrame(PixelRect screen, PixelRect available);

// The scene point of a window position given in device pixels (local, y-down).
platform::Point scenePointOfPixel(double px, double py, double windowHeight, double devicePixelRatio);

// The scene point of a window position given in logical pixels (local, y-down).
inline platform::Point scenePointOfLocal(double x, double y, double windowHeight) {
    return {x, windowHeight - y};
}

// The user's windows (global logical pixels, y down, bottom to top) as the scene on the toy's
// frame sees them: scene points, y up from the frame's bottom-left corner, in the same order.
// Windows wholly beside, above or below the frame (on another screen) are left out.
std::vector<platform::Rect> sceneWindows(const std::vector<PixelRect>& windows, const PixelRect& frame);

// The device pixels of a window (of `windowSize` points at `devicePixelRatio`) where a press
// reaches the ball or the hoop: every pixel whose scene point the scene's canGrab accepts, and
// no other. The ball's grab disc comes as one rectangle per run of rows of equal width, each hoop
// solid (grown by the grab margin) as one rectangle; clipped to the window. Empty before the
// scene is built. HoopOnly leaves the ball's disc out.
enum class GrabParts { BallAndHoop, HoopOnly };
std::vector<PixelRect> grabAreaPixels(const HoopScene& scene, platform::Size windowSize, double devicePixelRatio,
                                      GrabParts parts = GrabParts::BallAndHoop);

}  // namespace swishy
