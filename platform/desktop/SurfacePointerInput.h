// SPDX-License-Identifier: MIT
// The input seam where the toy learns of the pointer only through its own surface's events (a
// Wayland layer surface, the X11 pieces, a surface in memory): what those events said, kept as
// the record the pointer-tracking tick reads. No program learns there where the pointer is
// outside its own surfaces, nor the keyboard outside its focus: the pointer is known only over
// the surface's input region (and everywhere during a press, which the window system keeps with
// the surface), Space and Alt never.
//
// A right press is latched until the next read, so that a press and release both falling
// between two ticks still show as pressed in one record: the tick sees the press it would have
// seen had it come between them. Plain values: the shell feeds scene points.
#pragma once

#include "platform/core/Geometry.h"
#include "platform/desktop/InputSource.h"
#include "platform/desktop/Surface.h"

namespace platform {

class SurfacePointerInput : public InputSource {
public:
    // One event from the surface, at `scenePoint` (points, y up). Wakes a sleeping tick.
    void feed(PointerEvent::Kind kind, PointerButton button, Point scenePoint);

    InputRecord read() override;
    // Nothing arrived since the last read, and no latched press made that record differ.
    bool steady() const override { return !changed_; }
    void sleep() override { sleeping_ = true; }
    // No keyboard reaches the toy through its surface's pointer events.
    bool readsKeys() const override { return false; }
    bool latchesPresses() const override { return true; }

private:
    InputRecord record_;
    bool latchedSecondary_ = false;
    bool changed_ = true;
    bool sleeping_ = false;
};

}  // namespace platform
