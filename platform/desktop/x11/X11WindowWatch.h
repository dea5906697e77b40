// SPDX-License-Identifier: MIT
// The user's windows on an X11 display (an X11 session, or XWayland's windows in a Wayland
// session): the window manager's stacking list (_NET_CLIENT_LIST_STACKING, bottom to top), each
// client's frame (its geometry grown by _NET_FRAME_EXTENTS), map state, _NET_WM_STATE and desktop,
// kept up to date from events on a connection of its own: the root's property changes (the list,
// the current desktop) and its children's structure changes (frames moved, resized, mapped,
// unmapped), and each client's property changes. Nothing polls; a burst of events gives one
// re-read and one callback, from the event loop, and only when the list changed.
//
// Left out: windows of another desktop, unmapped or hidden (minimised) ones, docks, the desktop
// window and other kinds that are no ordinary window, and this process's own windows
// (_NET_WM_PID).
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QObject>

#include "platform/desktop/WindowWatch.h"

class QSocketNotifier;
struct xcb_connection_t;

namespace platform::x11 {

class X11WindowWatch : public QObject, public WindowWatch {
public:
    // `limitation`: what to say in the menu about the windows it cannot see (in a Wayland session,
    // the native ones).
    explicit X11WindowWatch(std::string limitation = {});
    ~X11WindowWatch() override;

    void setWatching(bool on) override;
    std::vector<PixelRect> windows() const override { return windows_; }
    std::string limitation() const override { return limitation_; }

private:
    void dispatch();
    void changed();
    std::vector<PixelRect> read();
    // The atoms read() asks about, interned once per connection.
    void internAtoms();

    std::string limitation_;
    xcb_connection_t* connection_ = nullptr;
    unsigned root_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<PixelRect> windows_;
    std::set<unsigned> clients_;  // the clients whose property changes are selected
    struct Atoms {
        unsigned stacking = 0, current = 0, extents = 0, desktop = 0, state = 0, hidden = 0, type = 0, pid = 0;
        unsigned normal = 0, dialog = 0, utility = 0;
    } atoms_;
    bool queued_ = false;
};

}  // namespace platform::x11
