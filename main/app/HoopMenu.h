// SPDX-License-Identifier: MIT
// The program's menu on a right-click of the hoop: the same menu as the tray icon's, and the way
// to it on a desktop without a tray. It is offered with a tray too, so that it is one gesture
// everywhere. It opens only where a right-click bounces nothing: on the hoop, with the pointer
// away from a free ball and no drag going on. A right-click on the ball, or anywhere while the
// ball is held, still bounces it.
#pragma once

#include <memory>

#include <QObject>
#include <QPointer>

#include "platform/core/Geometry.h"

class QMenu;

namespace swishy {

class HoopScene;
class OverlayView;

// Whether a right-press at `scenePoint` opens the menu instead of asking for a bounce.
bool opensHoopMenu(const HoopScene& scene, platform::Point scenePoint);

// Watches the view's right-presses and opens `menu` at the pointer where opensHoopMenu says so
// (the press then goes no further). A child of the view; the menu may go first.
class HoopMenu : public QObject {
public:
    HoopMenu(OverlayView& view, QMenu& menu, std::weak_ptr<HoopScene> scene);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    OverlayView& view_;
    QPointer<QMenu> menu_;
    std::weak_ptr<HoopScene> scene_;
};

}  // namespace swishy
