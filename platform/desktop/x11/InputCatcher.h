// SPDX-License-Identifier: MIT
// Where the X11 overlay takes its clicks, kept apart from the window it draws in: an input-only
// window of the overlay's size and place, stacked directly above the overlay's top-level window
// (the manager's frame, or the overlay itself), whose input shape is the toy's grab areas.
//
// Why apart: every change of a window's input shape makes a window manager that copies shapes
// onto its frames, and a compositing manager that watches them, treat the whole window as changed
// and composite it again. The grab areas follow the ball every frame while it flies or is dragged;
// on the overlay itself they cost the compositor a full-screen repaint per frame. An input-only
// window is not drawn, managed or composited: its shape changes cost nothing but the request. The
// overlay keeps an empty input shape, set once.
//
// The window is override-redirect on Qt's display connection; its pointer events (core events)
// come on a connection of its own, which the owner reads when it chooses (fd(), dispatch()): while
// frames run, once at each frame's start, so that a drag's 60 motions a second wake nothing (on
// Qt's connection each woke Qt's reader thread and then the main thread). They are handed to the
// overlay's QWindow as Qt's own mouse and enter/leave events, so the overlay sees exactly what it
// saw when it took its clicks itself. Where that connection cannot be had, they come on Qt's,
// caught with a native event filter before Qt drops them as foreign, and fd() is -1. It follows
// the top-level window's place, stacking and map state from that window's structure events. Not
// for XWayland: there the Wayland compositor picks the surface under the pointer, and an
// input-only window has none.
#pragma once

#include <memory>

class QWindow;

namespace platform::x11 {

class InputCatcher {
public:
    // For `overlay`, which must have its native window. Null when Qt is not on an X11 display.
    static std::unique_ptr<InputCatcher> create(QWindow& overlay);
    ~InputCatcher();

    // Call once the overlay is mapped: finds its top-level window, takes the place above it,
    // and maps. Again whenever the overlay may have been re-framed.
    void attach();

    // The window whose input shape the grab areas are (in the overlay's device pixels).
    unsigned long window() const;

    // The pointer events' own connection, -1 where they come through Qt's event loop: call
    // dispatch() when it is readable, and before sleeping while hasQueuedEvents().
    int fd() const;
    // Hands what has arrived to the overlay (a run of motions as its last). Never blocks.
    void dispatch();
    bool hasQueuedEvents() const;
    // The connection broke (the X server went away).
    bool failed() const;
    // Ends the hold a press on the catcher has on the pointer, before a menu grabs it on Qt's
    // connection.
    void releasePointer();

    class Impl;

private:
    explicit InputCatcher(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::x11
