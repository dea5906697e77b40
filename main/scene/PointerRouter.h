// SPDX-License-Identifier: MIT
// Where pointer events reach the scene: the one mapping from buttons to the scene's handlers,
// shared by the shell (events from the toy's surface) and the replay (scripted ones). The left
// button grabs, drags and lets go; the right button and the others ask for a bounce. Events come
// in scene points (y up); the shell turns a surface position into one once.
//
// From a surface, a motion is a drag only while the left button is down over the toy, and a
// release reaches the scene only after its press did. A right press is first offered to
// takesRightPress (the hoop's menu); it bounces the ball only when rightPressBounces, because
// where the pointer tick sees every right press itself it bounces the ball on it already. No Qt,
// no window system.
#pragma once

#include <functional>

#include "platform/core/Geometry.h"
#include "platform/desktop/Surface.h"

namespace platform {
class Scene;
}

namespace swishy {

class PointerRouter {
public:
    using Kind = platform::PointerEvent::Kind;
    using Button = platform::PointerButton;

    // One event from the toy's surface, at `scenePoint` (its position in the scene).
    void route(platform::Scene& scene, const platform::PointerEvent& event, platform::Point scenePoint);

    // Straight to the scene's handlers, as a script says: a press (left grabs, right and the
    // others bounce), a drag, a release.
    enum class Gesture { Press, Drag, Release };
    static void deliver(platform::Scene& scene, Gesture gesture, Button button, platform::Point scenePoint);

    // Whether a right press from the surface reaches the scene as a bounce.
    bool rightPressBounces = true;
    // A right press from the surface: true when taken (the hoop's menu); it goes no further.
    std::function<bool(const platform::PointerEvent& event, platform::Point scenePoint)> takesRightPress;

    bool leftDown() const { return leftDown_; }

private:
    bool leftDown_ = false;
};

}  // namespace swishy
