#include "platform/desktop/x11/InputCache.h"

#include <algorithm>

namespace platform::x11 {

void InputCache::setKeycodes(unsigned int space, std::vector<unsigned int> alt) {
    spaceKeycode_ = space;
    altKeycodes_ = std::move(alt);
    invalidate();
}

void InputCache::pointerMoved() {
    if (!windowTracksPointer()) pointerStale_ = true;
    eventSinceSample_ = true;
}

void InputCache::buttonPressed(int button) {
    if (!windowTracksPointer()) pointerStale_ = true;
    eventSinceSample_ = true;
    if (button == secondaryButton) latchedSecondary_ = true;
}

void InputCache::buttonReleased(int) {
    // Read again whatever the window said: a release it never sees (a grab taken from it) must
    // not leave the pointer counted as held on it.
    heldOnWindow_ = false;
    pointerStale_ = true;
    eventSinceSample_ = true;
}

void InputCache::windowPointer(WindowPointer kind, const InputState& reading) {
    switch (kind) {
    case WindowPointer::Enter: insideWindow_ = true; break;
    case WindowPointer::Leave: insideWindow_ = false; break;
    case WindowPointer::Press: heldOnWindow_ = true; break;
    case WindowPointer::Release: heldOnWindow_ = reading.secondary; break;  // another button may still be down
    case WindowPointer::Motion: break;
    }
    eventSinceSample_ = true;
    if (kind == WindowPointer::Leave) {
        // A leave carries no place. Held, the window still gets every motion; else from here on
        // only the server knows.
        if (!heldOnWindow_) pointerStale_ = true;
        return;
    }
    storePointer(reading);
}

void InputCache::keyPressed(unsigned int keycode) {
    // Any key may change the modifiers the pointer reading carries.
    pointerStale_ = true;
    eventSinceSample_ = true;
    if (keycode != 0 && keycode == spaceKeycode_) {
        spaceStale_ = true;
        latchedSpace_ = true;
    }
    if (std::find(altKeycodes_.begin(), altKeycodes_.end(), keycode) != altKeycodes_.end())
        latchedAlt_ = true;
}

void InputCache::keyReleased(unsigned int keycode) {
    pointerStale_ = true;
    eventSinceSample_ = true;
    if (keycode != 0 && keycode == spaceKeycode_) spaceStale_ = true;
}

void InputCache::invalidate() {
    pointerStale_ = true;
    spaceStale_ = true;
    eventSinceSample_ = true;
}

void InputCache::storePointer(const InputState& reading) {
    const bool space = stored_.space;
    stored_ = reading;
    stored_.space = space;
    pointerStale_ = false;
}

void InputCache::storeSpace(bool down) {
    stored_.space = down;
    spaceStale_ = false;
}

InputState InputCache::sample() {
    InputState s = stored_;
    s.secondary = s.secondary || latchedSecondary_;
    s.space = s.space || latchedSpace_;
    s.alt = s.alt || latchedAlt_;
    lastSampleLatched_ = !(s == stored_);
    latchedSecondary_ = latchedSpace_ = latchedAlt_ = false;
    eventSinceSample_ = false;
    return s;
}

bool InputCache::steady() const {
    return !eventSinceSample_ && !pointerStale_ && !spaceStale_ && !lastSampleLatched_;
}

}  // namespace platform::x11
