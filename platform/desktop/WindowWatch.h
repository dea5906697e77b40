// SPDX-License-Identifier: MIT
// The window seam: where the user's ordinary windows are, for the toy to treat their tops as
// ledges. Each window system implements it in its own folder (X11: the window manager's stacking
// list and frame extents; sway: its IPC; KWin: a script of its own reporting over D-Bus), picked
// once by platform/desktop/WindowSystem; the shell asks only this. Plain values, no Qt and no
// window system here.
//
// Nothing is watched, and nothing costs anything, until setWatching(true).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/PixelRect.h"

namespace platform {

class WindowWatch {
public:
    virtual ~WindowWatch() = default;

    // Starts or stops watching; stopped, it holds no connection and lists nothing.
    virtual void setWatching(bool on) = 0;
    // The ordinary windows shown now on the current workspace, bottom to top in stacking order:
    // their frames (title bar and borders included) in global logical pixels, y down. Panels,
    // docks, the desktop, minimised windows and this program's own windows are not among them.
    virtual std::vector<PixelRect> windows() const = 0;
    // What this desktop keeps from it, in a few words for the menu ("X11 windows only"); empty
    // when it sees every window.
    virtual std::string limitation() const { return {}; }

    // The list changed (called from the event loop, once for a burst of changes).
    std::function<void()> onChange;
};

}  // namespace platform
