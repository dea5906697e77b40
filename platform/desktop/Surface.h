// SPDX-License-Identifier: MIT
// The surface seam: the one way the shell shows the toy and hears the pointer, whatever the
// window system. Each window system implements it in a folder of its own: an X11 overlay window
// (platform/desktop/x11/X11OverlaySurface), a wlr layer surface
// (platform/desktop/wayland/LayerShellOverlay), small X11 windows per piece of the toy where a
// Wayland compositor has no layer shell (platform/desktop/x11/PieceWindows); NullSurface keeps
// everything in memory for tests. Where the implementations truly differ, Capabilities says so,
// named for what each difference enables; the shell never asks which window system it is on.
//
// Nothing here runs on its own: a surface on a connection of its own gives its fd() and the
// owner calls dispatch() when it is readable. Positions and sizes are the surface's logical
// pixels, y down, (0, 0) at its top-left corner; buffers are scale() device pixels to one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/PixelRect.h"
#include "platform/desktop/InputSource.h"

class QImage;

namespace platform {

// The desktop level sits just below ordinary windows; the floating level above them.
enum class SurfaceLevel { Desktop, Floating };

enum class PointerButton { Left, Middle, Right, Other };

// One pointer event on the surface. Every event carries the pointer's position (surface logical
// pixels, y down): a window system that sends a button alone gives it the last position it had.
struct PointerEvent {
    enum class Kind { Enter, Leave, Motion, Press, Release };
    Kind kind = Kind::Motion;
    double x = 0;
    double y = 0;
    PointerButton button = PointerButton::Left;  // Press and Release
};

// A key pressed while the surface has the keyboard: its symbol as X and xkbcommon name them
// (XK_Escape, XK_a, ...; the unshifted letter with Ctrl) and the modifiers held.
struct KeyEvent {
    std::uint32_t keysym = 0;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
};

// One monitor as the window system describes it. Rectangles are global logical pixels, y down.
struct Monitor {
    std::string name;     // the output's name ("DP-1", "HDMI-A-2"): what the user's choice is saved by
    std::string hint;     // its model and size where known ("DELL U2720Q, 27-inch, 2560x1440"), else empty
    PixelRect geometry;   // the whole monitor
    PixelRect workArea;   // the monitor less the panels and docks reserved on it
    bool primary = false;
    bool operator==(const Monitor&) const = default;
};

// What a surface can and cannot do, each flag named for what it changes in the shell.
struct SurfaceCapabilities {
    // The input region is a set of separate windows that show pixels only inside it: the
    // region must hold everything drawn, not only what takes clicks, and it follows the scene
    // alone (not the pointer).
    bool regionIsSeparateWindows = false;
    // Qt's popup menus cannot be placed beside the surface (it is not Qt's): the hoop's menu is
    // drawn inside the surface and driven by its pointer events.
    bool menuDrawnInSurface = false;
    // A frame may only follow the last one once onFrameDone says so.
    bool framesPacedByCompositor = false;
    // While a menu drawn in the surface is open, the surface takes the keyboard (setMenuOpen),
    // so the menu's keys and shortcuts work; without it the menu shows no shortcuts.
    bool keysReachMenuInSurface = false;
    // The surface knows where it is on the screen (frameOnScreen()'s origin is real); a layer
    // surface is not told.
    bool knowsScreenOrigin = true;
    // What arrives on the surface's connection (fd()) may wait while frames run: the owner reads
    // it at each frame's start rather than as it comes, so that a drag's motions wake nothing
    // between frames. Only for a connection that carries nothing else (the X11 overlay's pointer
    // events): a compositor's frame callbacks, configures and buffer releases are read at once.
    bool eventsWaitForFrames = false;
};

class Surface {
public:
    virtual ~Surface() = default;

    virtual SurfaceCapabilities capabilities() const = 0;

    // The connection's file descriptor, -1 when the surface's events come through Qt's own
    // event loop: call dispatch() when it is readable.
    virtual int fd() const { return -1; }
    // Reads and handles whatever arrived (callbacks run from here) and sends what is queued.
    // Never blocks.
    virtual void dispatch() {}
    // Events already read off the connection and waiting in the client library: fd() will not
    // say so, so the owner asks before its event loop sleeps and dispatches them.
    virtual bool hasQueuedEvents() const { return false; }
    // False once the surface is gone for good (see onClosed).
    virtual bool isAlive() const { return true; }

    // Just below ordinary windows or above them, switched at run time.
    virtual void setLevel(SurfaceLevel level) = 0;
    virtual SurfaceLevel level() const = 0;

    // Where the surface goes: the work area in global logical pixels. A surface whose size the
    // compositor gives (a layer surface) keeps its own and waits for onConfigure.
    virtual void place(const PixelRect& workArea) = 0;
    // The monitors the window system shows, in its order; empty where it names none (the shell
    // then asks Qt). onMonitorsChanged says when the list or a work area changed.
    virtual std::vector<Monitor> monitors() const { return {}; }
    // The monitor the surface belongs on (a name from monitors()). A surface the compositor
    // places (a layer surface) moves to that output now; the others go where place() puts them.
    virtual void setMonitor(const std::string& name) { (void)name; }
    // Shows the surface (once placed); later calls raise it within its level.
    virtual void show() {}
    // Where it is on the screen as far as this client knows (global logical pixels; the origin
    // is (0, 0) unless capabilities().knowsScreenOrigin).
    virtual PixelRect frameOnScreen() const { return {0, 0, width(), height()}; }
    // The windows shown now (global logical pixels) where the surface is several; empty for one.
    virtual std::vector<PixelRect> windowsOnScreen() const { return {}; }

    // The logical size (0 before it is known) and the ratio of device pixels to logical ones.
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual double scale() const { return 1; }
    // How many times a second the monitor it is on shows a new picture; 0 where not known.
    virtual double refreshRate() const { return 0; }
    virtual bool isConfigured() const = 0;

    // Where clicks are taken, in the surface's device pixels (logical times scale()); elsewhere
    // they reach what lies beneath. Applied with the next present() or commitState(). Empty:
    // none.
    virtual void setInputRegion(const std::vector<PixelRect>& deviceRects) = 0;

    // Draws and shows a frame. `draw` is called once per area of a buffer that must be redrawn,
    // in device pixels, with a QImage over the whole buffer (Format_ARGB32_Premultiplied,
    // devicePixelRatio = scale()); it must paint every pixel of the area (clear ones included).
    using DrawFunction = std::function<void(QImage& buffer, const PixelRect& deviceArea)>;
    virtual void present(const std::vector<PixelRect>& logicalAreas, const DrawFunction& draw) = 0;
    // Sends pending state (input region, configure acknowledgement) without a new frame.
    virtual void commitState() = 0;

    // Ends a press's hold on the pointer, so that a menu opened by it can take the pointer.
    virtual void releasePointer() {}
    // A menu is open in the surface (or no longer): while it is, the surface shows above the
    // windows and takes the keyboard (keys arrive through onKey), as a popup menu does; then
    // the level asked for and no keyboard again.
    virtual void setMenuOpen(bool) {}
    // Qt's popup menu is open over the surface with its corner at (x, y) (global logical pixels),
    // or no longer. Where the window system gives keys only to a focused window and shows an X
    // client nothing of a press on another program's window (XWayland under GNOME), the surface
    // takes the keyboard focus while the menu is open, so that the menu's keys reach it, and
    // says through onPopupMenuDismissed when the focus went elsewhere: the user pressed another
    // window. Elsewhere the popup's own grab sees every press and this does nothing.
    virtual void setPopupMenuOpen(bool open, int x, int y) {
        (void)open;
        (void)x;
        (void)y;
    }
    // The X11 window where the surface is one (diagnostics and the end-to-end tests), else 0.
    virtual unsigned long nativeWindow() const { return 0; }
    // What this desktop cannot do for the surface, in plain words for the start-up line (empty
    // when nothing is known to be missing).
    virtual std::string limitations() const { return {}; }

    // The system-wide input the pointer tick reads, where the window system tells more than the
    // surface's own pointer events (X11: raw events or polling). Null: the surface's pointer
    // events are all there is to know, and the shell keeps the record from them.
    virtual std::unique_ptr<InputSource> openInput() { return nullptr; }

    // Size or scale changed, or the surface was exposed (the first time included): present the
    // whole surface again.
    std::function<void()> onConfigure;
    std::function<void(const PointerEvent&)> onPointer;
    std::function<void(const KeyEvent&)> onKey;
    // The compositor is ready for the next frame (surfaces whose frames it paces).
    std::function<void()> onFrameDone;
    // A monitor came or went, or one's geometry or work area changed (from the event loop).
    std::function<void()> onMonitorsChanged;
    // While Qt's popup menu is open (setPopupMenuOpen): the user went to another window; the
    // menu should close.
    std::function<void()> onPopupMenuDismissed;
    // The surface is gone for good (compositor quit, connection lost), with why.
    std::function<void(const std::string& why)> onClosed;
};

}  // namespace platform
