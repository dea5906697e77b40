// SPDX-License-Identifier: MIT
// A surface in memory: no window system at all. Qt's offscreen platform (tests) shows the toy
// here, and the shell tests run on it with any set of capabilities: it keeps its frame in a
// buffer that they read, remembers what it was asked (level, place, input region, the areas of
// each present) and lets them send pointer events, configures and frame callbacks as a window
// system would.
#pragma once

#include <vector>

#include <QImage>

#include "platform/desktop/Surface.h"

namespace platform {

class NullSurface : public Surface {
public:
    // `sizedByCompositor`: the size comes only from configure() (a layer surface); otherwise
    // place() sets it at once.
    // With capabilities.eventsWaitForFrames it has a connection of its own, as such a window
    // system's surface: a pipe, readable while events sent with arrive() wait for dispatch().
    explicit NullSurface(SurfaceCapabilities capabilities = {}, bool sizedByCompositor = false);
    ~NullSurface() override;

    SurfaceCapabilities capabilities() const override { return capabilities_; }
    void setLevel(SurfaceLevel level) override { level_ = level; }
    SurfaceLevel level() const override { return level_; }
    void place(const PixelRect& workArea) override;
    std::vector<Monitor> monitors() const override { return monitorList; }
    void setMonitor(const std::string& name) override { monitor = name; }
    void show() override { ++shows; }
    PixelRect frameOnScreen() const override;
    std::vector<PixelRect> windowsOnScreen() const override;
    int width() const override { return width_; }
    int height() const override { return height_; }
    double scale() const override { return scale_; }
    double refreshRate() const override { return refresh; }
    bool isConfigured() const override { return configured_; }
    void setInputRegion(const std::vector<PixelRect>& deviceRects) override { pendingRegion_ = deviceRects; }
    void present(const std::vector<PixelRect>& logicalAreas, const DrawFunction& draw) override;
    void commitState() override { region = pendingRegion_; }
    void setMenuOpen(bool open) override { menuOpen = open; }
    void setPopupMenuOpen(bool open, int x, int y) override {
        popupMenuOpen = open;
        if (open) popupMenuAt = {x, y, 0, 0};
    }
    // As the window system would while Qt's popup menu is open: the user went elsewhere.
    void dismissPopupMenu() {
        if (onPopupMenuDismissed) onPopupMenuDismissed();
    }

    // As the window system would: a (new) size and scale, then onConfigure.
    void configure(int width, int height, double scale = 1);
    // A pointer event on the surface.
    void send(const PointerEvent& event) {
        if (onPointer) onPointer(event);
    }
    // A pointer event arriving on the connection: sent by the next dispatch().
    void arrive(const PointerEvent& event);
    int fd() const override { return connection_[0]; }
    void dispatch() override;
    // As the window system would: monitors came, went or changed, then onMonitorsChanged.
    void setMonitors(std::vector<Monitor> list) {
        monitorList = std::move(list);
        if (onMonitorsChanged) onMonitorsChanged();
    }
    void frameDone() {
        if (onFrameDone) onFrameDone();
    }
    void key(const KeyEvent& event) {
        if (onKey) onKey(event);
    }

    // What it was asked.
    PixelRect placed;
    std::string monitor;                               // the monitor setMonitor named last
    std::vector<Monitor> monitorList;                  // what monitors() answers
    int shows = 0;
    bool menuOpen = false;
    bool popupMenuOpen = false;                        // Qt's popup menu, as setPopupMenuOpen says
    PixelRect popupMenuAt;                             // its corner, global pixels (x, y)
    std::vector<PixelRect> region;                     // the input region applied last
    std::vector<std::vector<PixelRect>> presents;      // each present's areas, device pixels
    int dispatches = 0;                                // dispatch() calls
    double refresh = 0;                                // what refreshRate() answers
    QImage buffer;                                     // the frame, device pixels

private:
    SurfaceCapabilities capabilities_;
    bool sizedByCompositor_;
    SurfaceLevel level_ = SurfaceLevel::Desktop;
    int width_ = 0;
    int height_ = 0;
    double scale_ = 1;
    bool configured_ = false;
    std::vector<PixelRect> pendingRegion_;
    int connection_[2] = {-1, -1};      // the pipe's read and write ends, or none
    std::vector<PointerEvent> arrived_;  // waiting on the connection
};

}  // namespace platform
