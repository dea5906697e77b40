// Picks the window system's implementations of the surface and input seams, once, at start:
// X11 on Qt's xcb platform (also inside a Wayland session, through XWayland), nothing of our own
// elsewhere (Qt's offscreen platform in tests: a NullSurface and Qt's own idea of the input).
// Also the start-up questions that depend on the window system: which Qt platform to start on,
// whether its display opens, and what to say in a Wayland session. The shell asks here and
// never which window system it is on.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/desktop/InputSource.h"
#include "platform/desktop/OverlaySurface.h"

class QObject;
class QWindow;

namespace platform {

// The Qt platform to start on, given QT_QPA_PLATFORM (null or empty when unset).
std::string desktopPlatform(const char* requested);
// Empty when the display for `platformName` can be reached; otherwise one line saying why not.
std::string displayProblem(const std::string& platformName);
// The line to print at start on `platformName` in this session; empty when there is nothing to say.
std::string sessionNotice(const std::string& platformName);

// For the overlay's native window (created, not necessarily shown).
std::unique_ptr<OverlaySurface> openOverlaySurface(QWindow& window);
std::unique_ptr<InputSource> openInputSource(QWindow& window);

// Calls `onChange` from the event loop whenever a tray host may have started or quit (X11: the
// tray selection changing hands), for as long as the returned object lives; null where the
// window system tells nothing.
std::unique_ptr<QObject> watchTrayHost(std::function<void()> onChange);

}  // namespace platform
