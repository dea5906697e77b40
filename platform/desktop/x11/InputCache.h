// SPDX-License-Identifier: MIT
// The system-wide input state kept between ticks from the X server's raw input events, so that
// the pointer-tracking tick asks the server only about what an event has made stale and nothing
// at all while the pointer and the keys are still.
//
// Raw events only mark things stale or latch presses: the pointer's place, the buttons and the
// modifiers are read again (one round trip) after any pointer, button or key event, and the Space
// key after a Space event; the overlay window's own pointer events are readings in themselves. A press of the right button, Space or Alt is latched until the next
// sample, so that a press and release both falling between two ticks still shows as pressed in
// one sample (and released in the next): the tracker sees the rising edge it would have seen had
// the tick come between them. Plain values, no X11 and no Qt: tested headless.
#pragma once

#include <vector>

namespace platform::x11 {

// One reading of the input, as the tick needs it.
struct InputState {
    int x = 0;               // pointer relative to the overlay window, device pixels, y down
    int y = 0;
    bool sameScreen = true;  // false: the pointer is on another X screen
    bool secondary = false;  // button 3 down
    bool alt = false;     // Alt (Mod1) down
    bool space = false;      // the Space key down

    bool operator==(const InputState&) const = default;
};

class InputCache {
public:
    static constexpr int secondaryButton = 3;

    // The keycodes that make Space and those that set the Alt modifier (Mod1).
    void setKeycodes(unsigned int space, std::vector<unsigned int> alt);

    // ---- Raw events, in the order the server sent them ----
    void pointerMoved();
    void buttonPressed(int button);
    void buttonReleased(int button);
    void keyPressed(unsigned int keycode);
    void keyReleased(unsigned int keycode);
    // Something outside the events changed what a reading means (the window moved, the keyboard
    // mapping changed, events may have been lost): read everything again.
    void invalidate();

    // ---- The overlay window's own pointer events ----
    // They carry the pointer's place, the buttons and the modifiers, so each is a reading. While
    // the pointer is over the window's input area, or a button pressed there is still held (the
    // window then gets every motion), the raw motions and presses need no round trip: the window's
    // events say where the pointer went. Leaving, and any raw release, hand back to the server.
    enum class WindowPointer { Enter, Leave, Motion, Press, Release };
    void windowPointer(WindowPointer kind, const InputState& reading);
    bool windowTracksPointer() const { return insideWindow_ || heldOnWindow_; }

    // ---- Readings from the server ----
    // Whether the pointer, buttons and modifiers must be read before the next sample.
    bool needsPointer() const { return pointerStale_; }
    // Whether the Space key must be read before the next sample.
    bool needsSpace() const { return spaceStale_; }
    // A reading of the pointer, buttons and modifiers (the space field is ignored).
    void storePointer(const InputState& reading);
    void storeSpace(bool down);

    // The state for this tick: the last readings with the presses latched since the last sample
    // added in. Clears the latches.
    InputState sample();
    // Whether the next sample would equal the last one: no event since it, no reading stale, no
    // latch that made it differ from the readings. A tick then changes nothing.
    bool steady() const;

private:
    InputState stored_;
    bool pointerStale_ = true;
    bool spaceStale_ = true;
    bool latchedSecondary_ = false;
    bool latchedSpace_ = false;
    bool latchedAlt_ = false;
    bool eventSinceSample_ = true;
    bool lastSampleLatched_ = false;  // the last sample showed a press the readings did not
    bool insideWindow_ = false;       // between the window's enter and leave
    bool heldOnWindow_ = false;       // a button pressed on the window, not released since
    unsigned int spaceKeycode_ = 0;   // 0: no key makes Space
    std::vector<unsigned int> altKeycodes_;
};

}  // namespace platform::x11
