// SPDX-License-Identifier: MIT
// The decision of the 60 Hz pointer-tracking tick, without any window system: given one sample
// of the system-wide pointer, buttons and keys, it decides whether the overlay window should take
// mouse events (only over the ball or the hoop, or during a drag) and fires a bounce on the press
// of the secondary button, Space or Alt. The shell feeds it the window system's input records
// and applies the input shape; the headless replay feeds it scripted records.
#pragma once

#include "platform/desktop/InputSource.h"

namespace swishy {

class HoopScene;

struct TickResult {
    bool letsClicksThrough = true;  // the window's flag after the tick
    bool flagChanged = false;        // the tick wrote the flag: apply the input shape
    bool woke = false;               // the pointer came over the ball or the hoop and woke the scene
    bool bounceRequested = false;    // a bounce trigger fired (the scene decides whether it bounces)
};

class PointerTracker {
public:
    TickResult tick(HoopScene& scene, const platform::InputRecord& sample);

    // Whether the window takes mouse events: the tick's last decision.
    bool takesMouseEvents() const { return !letsClicksThrough; }

    bool wasHot = false;             // over something grabbable at the last tick outside a drag
    bool lastSecondary = false;
    bool lastSpace = false;
    bool lastAlt = false;
    bool letsClicksThrough = true;  // the window starts out letting clicks through
};

}  // namespace swishy
