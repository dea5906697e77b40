#include "platform/desktop/x11/InputCache.h"

#include <algorithm>

namespace platform::x11 {

void InputCache::setKeycodes(unsigned int space, std::vector<unsigned int> alt) {
    spaceKeycode_ = space;
    altKeycodes_ = std::move(alt);
    invalidate();
}

void InputCache::pointerMoved() {
    pointerStale_ = true;
    eventSinceSample_ = true;
}

void InputCache::buttonPressed(int button) {
    pointerStale_ = true;
    eventSinceSample_ = true;
    if (button == secondaryButton) latchedSecondary_ = true;
}

void InputCache::buttonReleased(int) {
    pointerStale_ = true;
    eventSinceSample_ = true;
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
