// SPDX-License-Identifier: MIT
// The input seam on the layer-shell path: what the compositor tells the overlay's own surface
// about the pointer (enter, motion, buttons, leave), kept as the record the pointer-tracking
// tick reads. On Wayland no program learns where the pointer is outside its own surfaces, nor
// the keyboard outside its focus: the pointer is known only over the surface's input region
// (and everywhere during a press, which the compositor keeps with the surface), Space and Alt
// never. No Wayland headers: the layer surface hands over plain pointer events.
#pragma once

#include "platform/desktop/InputSource.h"
#include "platform/desktop/wayland/LayerShellOverlay.h"

namespace platform::wayland {

class SurfacePointerInput : public InputSource {
public:
    // One event from the surface, whose logical height turns its y-down position into the
    // record's y-up one. Wakes a sleeping tick.
    void feed(const PointerEvent& event, double surfaceHeight);

    InputRecord read() override;
    // Nothing arrived since the last read: the next one would say the same.
    bool steady() const override { return !changed_; }
    void sleep() override { sleeping_ = true; }
    // No keyboard reaches a Wayland client outside its focus.
    bool readsKeys() const override { return false; }

private:
    InputRecord record_;
    bool changed_ = true;
    bool sleeping_ = false;
};

}  // namespace platform::wayland
