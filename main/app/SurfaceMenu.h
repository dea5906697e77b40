// SPDX-License-Identifier: MIT
// The hoop's menu where Qt's popups cannot be placed beside the toy's surface (a Wayland layer
// surface): shown inside the surface at the pointer.
// A Qt menu with no Qt window of its own to hang from cannot be placed on Wayland: Qt makes it a
// toplevel, which sway tiles beside the other windows and KWin places where it likes, far from
// the click; a popup tied to the layer surface would have to live on Qt's connection, which is
// not ours. So the same QMenu (the tray's: same items, same actions) is drawn as a picture over
// the scene where the user clicked, and the surface's pointer events drive it: moving over an
// item highlights it, releasing a button on an enabled item triggers it, a press outside closes
// the menu; releasing on a submenu's item (Screen) shows that submenu in its place. While it is
// open the surface takes every click (a popup's grab) and the keyboard: Escape closes it, the
// arrow keys move through its items, Return chooses, and the items' shortcuts (Ctrl+R...) do what
// the items do, as in any menu.
#pragma once

#include <functional>

#include <QPoint>
#include <QPointer>
#include <QRect>

#include "platform/desktop/Surface.h"

class QAction;
class QMenu;

namespace swishy {

class Presenter;

class SurfaceMenu {
public:
    SurfaceMenu(Presenter& presenter, QMenu& menu);
    ~SurfaceMenu();

    // Opens the menu with its top-left corner at the surface position (logical pixels, y down),
    // moved left or up as far as it takes to fit the surface.
    void open(double x, double y);
    void close();
    bool isOpen() const { return open_; }
    // Where the menu shows (surface logical pixels) and where an item of it does; empty when closed
    // or not shown.
    QRect geometry() const;
    QRect itemGeometry(QAction* item) const;

    // True while open (the surface should take every click).
    bool grabsPointer() const { return open_; }
    // The menu closed (chosen, escaped or clicked away): the surface's input region is the
    // toy's again.
    std::function<void()> onClosed;

private:
    void pointer(const platform::PointerEvent& event);
    void key(const platform::KeyEvent& event);
    void trigger(QAction* item);
    void redraw();

    void show(QMenu* menu);

    Presenter& presenter_;
    QPointer<QMenu> root_;  // the menu opened
    QPointer<QMenu> menu_;  // the menu shown: the root or one of its submenus
    QPoint at_;
    bool open_ = false;
    bool moved_ = false;  // the pointer moved since the menu opened (the opening release is not a choice)
};

}  // namespace swishy
