// SPDX-License-Identifier: MIT
// The overlay as small X11 windows, one per clickable piece of the toy, for Wayland compositors
// without a layer shell (mutter, weston) reached through XWayland. There no input shape holds:
// XWayland gives the compositor no input region, and mutter applies an X shape only to the
// next repaint, then takes clicks over the whole window again. A window's own rectangle always
// is its input area, so the toy is shown through windows no larger than its pieces (the ball
// with its grab disc, the hoop's parts, the tether while a drag runs), moved and resized as the
// scene moves, and everything between them belongs to the windows beneath.
//
// The frame is drawn once for the whole work area (one buffer, as the layer surface's); each
// window shows its rectangle of it, less the parts of windows before it in the list, so that an
// overlap shows the frame's pixels once whatever order the window manager stacks the windows
// in. The windows are managed (so that below/above and every-workspace hold), undecorated,
// never take the keyboard and stay out of the taskbar and the pager. Unneeded ones are
// withdrawn, so none of them ever covers the monitor. Under a window manager that keeps no
// levels and moves no shown window (weston's), the toy is one window over the work area instead.
//
// It runs on an X11 connection of its own (Qt's stays Qt's): its events are its windows'
// pointer events, in root coordinates.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/Surface.h"

namespace platform::x11 {

class PieceWindows : public Surface {
public:
    // Opens the X11 display named by DISPLAY. Null, with the reason in whyNot, when it does not
    // open or offers no 32-bit visual for translucent windows.
    static std::unique_ptr<PieceWindows> open(SurfaceLevel layer, std::string* whyNot);
    ~PieceWindows() override;
    PieceWindows(const PieceWindows&) = delete;
    PieceWindows& operator=(const PieceWindows&) = delete;

    // The region is the windows themselves, which show nothing outside it; frames go out at once
    // (the X server takes them whenever they come).
    SurfaceCapabilities capabilities() const override { return {.regionIsSeparateWindows = true}; }

    int fd() const override;
    void dispatch() override;
    // Xlib reads incoming events while it waits to send a large image, and keeps them.
    bool hasQueuedEvents() const override;
    bool isAlive() const override;

    void setLevel(SurfaceLevel layer) override;
    SurfaceLevel level() const override;

    int width() const override;
    int height() const override;
    bool isConfigured() const override;
    // The work area the pieces' positions are relative to (root pixels).
    void place(const PixelRect& workArea) override;
    PixelRect frameOnScreen() const override;
    // RandR's monitors (XWayland's outputs), each with its work area from the docks' struts.
    std::vector<Monitor> monitors() const override;

    // The pieces, in order: each gets a window of exactly that rectangle (clipped to the work
    // area); where two overlap, the first shows the frame's pixels and the later one nothing.
    void setInputRegion(const std::vector<PixelRect>& logicalRects) override;
    void present(const std::vector<PixelRect>& logicalAreas, const DrawFunction& draw) override;
    void commitState() override;

    // The windows mapped now, as requested (root pixels).
    std::vector<PixelRect> windowsOnScreen() const override;
    std::string limitations() const override;
    void releasePointer() override;
    // XWayland tells an X client nothing of a press on a Wayland window, so Qt's popup grab
    // never sees the press that should close it, and gets keys only while an X window has the
    // focus. While the menu is open a window of one clear pixel under its corner holds the
    // keyboard focus (the window manager gives it back when that window goes): the menu's keys
    // reach it, and a press on another window, which takes the focus, dismisses it.
    void setPopupMenuOpen(bool open, int x, int y) override;

    struct Impl;

private:
    explicit PieceWindows(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::x11
