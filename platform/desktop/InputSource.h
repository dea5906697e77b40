// SPDX-License-Identifier: MIT
// The input seam: what the pointer-tracking tick reads of the system-wide pointer, buttons and keys,
// one record per tick, whatever the window system. Each window system implements InputSource
// (X11: raw events with a cache, or polling; anything else: what Qt knows), chosen once at start.
// Plain values, no Qt and no window system here.
#pragma once

#include <functional>

#include "platform/core/Geometry.h"

namespace platform {

// One reading of the input, as the tick needs it.
struct InputRecord {
    Point pointer;                 // points relative to the overlay, y up from its bottom-left corner
    bool pointerInWindow = false;  // the overlay's frame contains the pointer
    bool secondary = false;        // secondary mouse button down
    bool space = false;            // Space key down
    bool alt = false;              // the Alt modifier down
};

class InputSource {
public:
    virtual ~InputSource() = default;

    // The record for this tick.
    virtual InputRecord read() = 0;
    // Whether the next read would equal the last one until an input event arrives: a tick then
    // changes nothing. Sources that cannot tell say false.
    virtual bool steady() const { return false; }
    // Until the next read, the first input event calls onActivity from the event loop. Only
    // meaningful after steady() said true.
    virtual void sleep() {}
    // Whether the Space key reaches the record wherever the focus is. Sources that learn only of
    // the pointer over the overlay's own surface say false: the toy is then played with the
    // mouse alone.
    virtual bool readsKeys() const { return true; }
    // Whether every press of the secondary button shows in a record, however short (latched
    // until the next read): the tick then bounces on it, and a right press on the toy's own
    // surface must not be passed on as a second bounce. Polling sees only what is held at a tick.
    virtual bool latchesPresses() const { return false; }
    std::function<void()> onActivity;
};

}  // namespace platform
