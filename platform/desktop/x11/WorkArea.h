// Each monitor's work area on X11: the monitor less what the docks reserve on it. A dock (a
// panel, a taskbar) says what it reserves with _NET_WM_STRUT_PARTIAL: a band along one edge of
// the root window, as thick as the distance from that edge and as long as a range along it, so a
// panel at the bottom of the left monitor reserves nothing of the right one. The window manager's
// _NET_WORKAREA is one rectangle for the whole desktop and cannot say that. Where the window
// manager publishes a work area per monitor itself (_GTK_WORKAREAS_D<n>, GNOME's), that one is
// taken. Plain values, no X11: the watcher reads the properties and hands them here.
#pragma once

#include <optional>
#include <vector>

#include "platform/core/PixelRect.h"

namespace platform::x11 {

// One dock's _NET_WM_STRUT_PARTIAL, as its twelve cardinals: the thickness reserved from each
// edge of the root window, then the range along that edge (first and last pixel, inclusive).
// _NET_WM_STRUT (four values, no ranges) is a strut whose ranges cover the whole edge.
struct Strut {
    int left = 0, right = 0, top = 0, bottom = 0;
    int leftStartY = 0, leftEndY = 0, rightStartY = 0, rightEndY = 0;
    int topStartX = 0, topEndX = 0, bottomStartX = 0, bottomEndX = 0;

    // From the property's values: twelve (partial) or four (the old form); nullopt for any other
    // count.
    static std::optional<Strut> fromCardinals(const std::vector<long>& values, int rootWidth, int rootHeight);
};

// The monitor's work area (root pixels) given every dock's strut and the root window's size:
// each band that overlaps the monitor moves the monitor's edge on that side past it. A monitor
// that the bands would leave with nothing keeps all of itself (a dock that reserves a whole
// monitor is a mistake, not a reason to lose the toy).
PixelRect workAreaFromStruts(const PixelRect& monitor, const std::vector<Strut>& struts, int rootWidth,
                             int rootHeight);

// The monitor's work area from a window manager's list of work areas (_GTK_WORKAREAS_D<n>: x, y,
// width, height for each monitor): the first one inside the monitor; nullopt when none is.
std::optional<PixelRect> workAreaFromList(const PixelRect& monitor, const std::vector<long>& values);

}  // namespace platform::x11
