// SPDX-License-Identifier: MIT
// The few raw X11 requests the shell makes beside Qt, on Qt's own display connection so that
// they stay in order with Qt's requests: the overlay's window-manager states, its input shape
// (XFixes), the compositor check and the system-wide pointer, button, modifier and Space key
// state. Every request is flushed at once: Qt may sit idle with requests in its buffer.
//
// Without an X11 display (Qt's offscreen platform in tests, or a Wayland session without
// XWayland) available() is false and every call does nothing and reports nothing.
#pragma once

#include <optional>
#include <vector>

#include "platform/core/PixelRect.h"
#include <QImage>

#include "platform/desktop/x11/InputCache.h"

struct _XDisplay;  // Xlib's Display

namespace platform::x11 {

class X11Desktop {
public:
    // Binds to the display of the running QGuiApplication, if it is an X11 one.
    X11Desktop();
    // Binds to another connection, kept by its owner (window-manager requests only: the input
    // shape asks for XFixes, which is not checked here).
    explicit X11Desktop(::_XDisplay* display) : display_(display) {}
    // Frees the graphics context putImage made (the display is Qt's and stays open).
    ~X11Desktop();
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    bool available() const { return display_ != nullptr; }
    // Whether the X11 display named by DISPLAY opens (on a connection of its own, closed again).
    static bool canConnect();

    // Window-manager hints for a window not mapped yet: skip the taskbar and the pager, sit
    // above or below ordinary windows, show on every workspace.
    void setInitialStates(unsigned long window, bool above) const;
    // For a mapped window: asks the window manager to move it between the layers above and
    // below ordinary windows, and to keep it on every workspace.
    void requestLayer(unsigned long window, bool above) const;
    void requestAllDesktops(unsigned long window) const;

    // The window's input shape: where pointer events reach it (elsewhere they pass to the
    // windows beneath). Rectangles in the window's device pixels; none = no input at all. Not
    // flushed: it goes out with the frame's requests or the surface's commit.
    void setInputShape(unsigned long window, const std::vector<PixelRect>& rects) const;

    // Whether a compositing manager runs on the default screen (it owns _NET_WM_CM_Sn).
    bool compositorRunning() const;

    // The window's bounding shape: the only pixels of it that show at all (without a
    // compositor its clear pixels would be black). Rectangles in the window's device pixels.
    // Set is flushed at once; Add and Remove go out with Qt's next request, which is the
    // frame they belong to, so that the server gets both in one go.
    enum class ShapeChange { Set, Add, Remove };
    void changeBoundingShape(unsigned long window, ShapeChange change, const std::vector<PixelRect>& rects) const;
    // Back to the window's whole rectangle.
    void clearBoundingShape(unsigned long window) const;
    // No background: pixels the window uncovers keep what the screen showed there until its
    // own pixels land, instead of being cleared to black first.
    void clearBackground(unsigned long window) const;

    // One round trip: the pointer relative to `window` (device pixels), with the button and
    // modifier masks; the space field stays false.
    std::optional<InputState> queryPointer(unsigned long window) const;
    // The same on another connection to the server.
    static InputState queryPointer(::_XDisplay* display, unsigned long window);
    // One round trip: whether the Space key is down anywhere (the keycode looked up each time,
    // so that a changed keyboard mapping is followed).
    bool spaceDown() const;
    static bool spaceDown(::_XDisplay* display);

    void flush() const;
    // The window's background: the server clears what it exposes to transparent (a 32-bit
    // visual's pixel 0), so a window just mapped shows nothing until something is put into it.
    void setClearBackground(unsigned long window) const;

    // Puts premultiplied 32-bit ARGB pixels (Qt's ARGB32_Premultiplied, rows of bytesPerLine
    // bytes) straight into the window at (x, y), device pixels, and flushes. Only for a window
    // with a TrueColor visual in that layout, 32-bit (a translucent window) or 24-bit (where the
    // server offers no translucent windows: alpha is dropped); false for any other, and then
    // nothing is sent.
    // Pixels inside the frame buffer below go by reference, the request a few bytes; others are
    // copied into the request. Not flushed: the frame's requests go out together with flush().
    bool putImage(unsigned long window, const unsigned char* pixels, int width, int height, int bytesPerLine, int x,
                  int y) const;

    // A frame buffer of width x height premultiplied ARGB pixels. Where the X server shares memory
    // with this program (MIT-SHM on a local display), the image lies in a segment the server has
    // attached, so putting a part of it sends no pixels; elsewhere it is an ordinary image. The
    // image must be dropped before the next call and before this object goes; one at a time. A
    // shared one starts clear (all zeros); an ordinary one is uninitialised.
    QImage frameBuffer(int width, int height);
    bool sharesFrameBuffer() const { return shm_.data != nullptr; }

private:
    void releaseFrameBuffer();
    void sendState(unsigned long window, bool add, const char* first, const char* second) const;
    unsigned long atom(const char* name) const;

    ::_XDisplay* display_ = nullptr;
    // The window putImage last checked, and its visual when that takes the pixels as they are.
    mutable unsigned long imageWindow_ = 0;
    mutable void* imageVisual_ = nullptr;
    mutable int imageDepth_ = 32;
    mutable void* imageGc_ = nullptr;  // a GC of the window's depth (the default one is the root's)
    // The shared frame buffer, when there is one.
    struct SharedSegment {
        unsigned char* data = nullptr;
        int width = 0;
        int height = 0;
    } shm_;
    mutable void* shmImage_ = nullptr;  // an XImage over the segment in the put window's visual
    void* shmInfo_ = nullptr;           // the segment's XShmSegmentInfo, which the XImage points to
};

}  // namespace platform::x11
