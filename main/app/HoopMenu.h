// SPDX-License-Identifier: MIT
// The program's menu on a right-click of the hoop: the same menu as the tray icon's, and the way
// to it on a desktop without a tray. It is offered with a tray too, so that it is one gesture
// everywhere. It opens only where a right-click bounces nothing: on the hoop, with the pointer
// away from a free ball and no drag going on. A right-click on the ball, or anywhere while the
// ball is held, still bounces it. The shell opens it where its surface can show a menu.
#pragma once

#include "platform/core/Geometry.h"

namespace swishy {

class HoopScene;

// Whether a right-press at `scenePoint` opens the menu instead of asking for a bounce.
bool opensHoopMenu(const HoopScene& scene, platform::Point scenePoint);

}  // namespace swishy
