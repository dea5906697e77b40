// SPDX-License-Identifier: MIT
// Watches the system-wide pointer, buttons and keys through the X server's raw input events
// (XInput 2.1 or later, on the root window), so that the pointer-tracking tick reads a cached
// state and asks the server nothing while nothing happens. Raw events reach every client that
// asks for them on the root window, whatever window is under the pointer and whoever holds a
// grab.
//
// It keeps a display connection of its own: its events never pass through Qt's event queue,
// and its socket wakes the event loop only while the monitor sleeps (the tick timer stopped).
// While the tick runs, each tick reads the events queued since the last one. Without an X11
// display, or without XInput 2.1, available() is false and the shell polls instead.
//
// A pointer warped by a program (XWarpPointer, as xdotool's mousemove does) makes no raw event.
// The overlay window's own pointer events cover what matters of it: the pointer arriving over
// the grab areas (the only part of the window that takes input while clicks pass through) and
// moving or leaving while the whole window takes input. A warp that lands elsewhere changes
// nothing a tick would decide.
#pragma once

#include <functional>
#include <memory>

#include "platform/desktop/x11/InputCache.h"

struct _XDisplay;  // Xlib's Display
union _XEvent;     // Xlib's XEvent
class QObject;
class QSocketNotifier;
class QWindow;

namespace platform::x11 {

class InputMonitor {
public:
    // Connects to the X display the running QGuiApplication uses, if it is an X11 one.
    InputMonitor();
    ~InputMonitor();
    InputMonitor(const InputMonitor&) = delete;
    InputMonitor& operator=(const InputMonitor&) = delete;

    bool available() const { return display_ != nullptr; }

    // The state for this tick: reads the queued events, asks the server about what they made
    // stale (the pointer relative to `window`, and the Space key) and latches presses in.
    InputState sample(unsigned long window);
    // Whether the next sample would equal the last one (see InputCache::steady).
    bool steady() const { return cache_.steady(); }
    // Reads everything again at the next sample (the window moved, say).
    void invalidate() { cache_.invalidate(); }

    // Treats the window's pointer events (enter, leave, motion, buttons) as input events too.
    void watch(QWindow* window);

    // Until the next sample, the first event to arrive calls onActivity from the event loop.
    void sleep();
    std::function<void()> onActivity;


private:
    void drain();
    void handle(_XEvent& event);
    void readKeycodes();
    void wake();
    friend class WindowPointerFilter;

    ::_XDisplay* display_ = nullptr;
    int opcode_ = 0;  // XInputExtension's major opcode
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<QObject> windowFilter_;
    InputCache cache_;
    bool asleep_ = false;
};

}  // namespace platform::x11
