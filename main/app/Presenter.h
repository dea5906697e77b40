// SPDX-License-Identifier: MIT
// Shows the scene on the toy's surface, whatever the window system: the one frame loop, the one
// dirty-area pass and the one way pointer events reach the scene. While the scene runs, a 60 Hz
// tick runs the frame cycle; what changed since the last frame (the dirty tracker's old and new
// bounds of every node that changed, merged so that each area is drawn once) is drawn into the
// surface's buffer and shown, at once or, where the compositor paces frames, once it says the
// last one was taken (areas that changed meanwhile wait and go together). A paused scene stops
// the tick: nothing is drawn or sent, no wakeups, until the scene wakes it.
//
// Pointer events from the surface are turned into scene points once (scene y = height - surface
// y) and go to the pointer router, and, where the surface's events are all that is known of the
// pointer, into the record the pointer tick reads. A surface on a connection of its own is
// watched from Qt's event loop, so everything runs on the main thread; where its events may wait
// for the frame, it is read at each frame's start while frames run, and watched only between.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QObject>
#include <QPoint>

#include "main/scene/PointerRouter.h"
#include "platform/core/Geometry.h"
#include "platform/core/PixelRect.h"
#include "platform/desktop/FrameTicker.h"
#include "platform/desktop/Surface.h"
#include "platform/render/DirtyTracker.h"
#include "platform/render/FramePainter.h"
#include "platform/scene/View.h"

class QSocketNotifier;

namespace platform {
class InputSource;
class SurfacePointerInput;
}  // namespace platform

namespace swishy {

class Presenter : public QObject, public platform::View {
public:
    explicit Presenter(std::unique_ptr<platform::Surface> surface);
    ~Presenter() override;

    platform::Surface& surface() { return *surface_; }
    const platform::Surface& surface() const { return *surface_; }
    const platform::SurfaceCapabilities& capabilities() const { return capabilities_; }

    // The surface's logical size (scene points); empty before the window system gave one.
    platform::Size size() const;
    bool isConfigured() const { return surface_->isConfigured(); }
    // A frame has been shown: the surface is on screen.
    bool isMapped() const { return mapped_; }

    // Puts the surface on the work area (global logical pixels) and shows it. Refit the scene
    // after.
    void place(const platform::PixelRect& workArea);
    // Above ordinary windows or just below them; raised within its level.
    void setFloating(bool floating);
    bool isFloating() const { return surface_->level() == platform::SurfaceLevel::Floating; }

    // Where clicks are taken (the surface's device pixels); elsewhere they reach what lies
    // beneath. Sent when it changes, with the frame about to be shown when there is one.
    void setInputRegion(std::vector<platform::PixelRect> deviceRects);
    const std::vector<platform::PixelRect>& inputRegion() const { return region_; }
    // The whole surface, device pixels.
    std::vector<platform::PixelRect> wholeSurface() const;

    void startFrames();
    void stopFrames();
    bool framesRunning() const { return ticker_.isActive(); }
    // Draws the whole surface again (after a configure or a refit) at once.
    void invalidateAll();

    // What the pointer tick reads: the window system's system-wide input, or the record kept
    // from the surface's own pointer events.
    platform::InputSource& input() { return *input_; }

    // The scene point of a surface position (logical pixels, y down).
    platform::Point scenePoint(double x, double y) const;

    // Where the surface's pointer events reach the scene.
    PointerRouter router;
    // While set, the surface's pointer events go here instead of to the scene (a menu drawn in
    // the surface); the pointer tick's record still follows them.
    std::function<void(const platform::PointerEvent&)> pointerGrab;
    // Keys the surface hears while it has the keyboard (its menu is open).
    std::function<void(const platform::KeyEvent&)> keyGrab;

    // After every frame's update, before it is drawn (the shell refreshes the input region
    // there, which then goes out with the frame).
    std::function<void()> afterFrame;
    // The window system gave the surface a (new) size or exposed it: refit the scene and draw the
    // whole surface again (invalidateAll), once.
    std::function<void()> onConfigure;
    // The surface is gone for good, with why.
    std::function<void(const std::string&)> onClosed;

    // A picture shown over the scene with its top-left corner at `at` (logical pixels): the
    // hoop's menu while it is open in the surface. A null picture: none. Drawn at once.
    void setPicture(const QImage& picture, const QPoint& at);

protected:
    void frameStarting() override;
    void render() override;
    void pausedChanged(bool paused) override;

private:
    void pointer(const platform::PointerEvent& event);
    void presentPending();
    void runFrames(bool run);
    // While frames run, the surface's own connection is read at their start, not watched.
    bool readsAtFrames() const { return notifier_ && capabilities_.eventsWaitForFrames; }

    std::unique_ptr<platform::Surface> surface_;
    platform::SurfaceCapabilities capabilities_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<platform::InputSource> input_;
    platform::SurfacePointerInput* surfaceInput_ = nullptr;  // input_, when the surface's events feed it
    platform::FrameTicker ticker_;
    platform::FramePainter painter_;
    platform::DirtyTracker dirty_;
    std::vector<platform::PixelRect> pending_;  // logical areas not shown yet
    QImage picture_;
    QPoint pictureAt_;
    std::vector<platform::PixelRect> region_;
    bool regionSent_ = false;
    bool awaitingFrame_ = false;  // a frame was sent and the compositor has not taken it yet
    bool mapped_ = false;
};

}  // namespace swishy
