// The overlay on the layer-shell path: the scene shown on a wlr layer surface of its own (see
// platform/desktop/wayland/LayerShellOverlay.h), the counterpart of OverlayWindow and
// OverlayView for compositors that offer the layer shell. Qt runs beside it on its Wayland
// platform for the menus, tray and dialogs; this surface is not Qt's. Its connection's file
// descriptor is watched from Qt's event loop, so everything runs on the main thread.
//
// Frames: while the scene runs, a 60 Hz tick runs the frame cycle; what changed is drawn into
// the surface's buffer and shown once the compositor's frame callback says the last frame was
// taken (areas that changed meanwhile wait and go together). At rest nothing is drawn or
// committed and no callback is asked for. Pointer events from the surface reach the scene as on
// X11 (left grabs, drags, releases; right and the others bounce) and feed the input seam the
// pointer-tracking tick reads. Sizes and positions are the surface's logical pixels, which
// are scene points: scene y = height - surface y.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QImage>
#include <QObject>
#include <QPoint>

#include "platform/core/Geometry.h"
#include "platform/core/PixelRect.h"
#include "platform/desktop/FrameTicker.h"
#include "platform/render/DirtyTracker.h"
#include "platform/render/FramePainter.h"
#include "platform/scene/View.h"

class QSocketNotifier;

namespace platform {
class LayerSurface;
namespace wayland {
class SurfacePointerInput;
}
}  // namespace platform

namespace swishy {

class LayerOverlay : public QObject, public platform::View {
public:
    explicit LayerOverlay(std::unique_ptr<platform::LayerSurface> surface);
    ~LayerOverlay() override;

    // The surface's logical size from the compositor's last configure; empty before the first.
    platform::Size size() const;
    // Places a surface whose place is the program's (the X11 pieces) on the work area (global
    // logical pixels); a layer surface's place is the compositor's. Refit the scene after.
    void place(const platform::PixelRect& workArea);
    // Where the surface is on the screen as far as the program knows (origin 0, 0 on a layer
    // surface, which is not told).
    platform::PixelRect frameOnScreen() const;
    // The surface shows pixels only inside its input region (the X11 pieces).
    bool showsOnlyInputRegion() const;
    platform::LayerSurface& surface() { return *surface_; }
    bool isConfigured() const;
    // A frame has been shown: the surface is on screen.
    bool isMapped() const { return mapped_; }

    // Above ordinary windows (the TOP layer) or just below them (BOTTOM).
    void setFloating(bool floating);
    bool isFloating() const;

    // Where clicks are taken (logical pixels, y down); elsewhere they reach what lies beneath.
    // Sent when it changes.
    void setInputRegion(std::vector<platform::PixelRect> rects);
    const std::vector<platform::PixelRect>& inputRegion() const { return region_; }
    std::vector<platform::PixelRect> wholeSurface() const;

    void startFrames();
    void stopFrames();
    bool framesRunning() const { return ticker_.isActive(); }
    // Draws the whole surface again (after a configure or a refit) at once.
    void invalidateAll();

    // The input seam fed by this surface's pointer events.
    std::shared_ptr<platform::wayland::SurfacePointerInput> pointerInput() const { return input_; }

    // After every frame's update, before it is drawn (the shell refreshes the input region
    // there, which then goes out with the frame).
    std::function<void()> afterFrame;
    // The compositor gave the surface a (new) size: refit the scene.
    std::function<void()> onConfigure;
    // The surface is gone for good, with why.
    std::function<void(const std::string&)> onClosed;
    // A right press at a scene point, given the surface-local position: true when it was taken
    // (the hoop's menu) and goes no further.
    std::function<bool(platform::Point scenePoint, double x, double y)> takesRightPress;

    // A picture shown over the scene with its top-left corner at `at` (logical pixels): the
    // hoop's menu while it is open. A null picture: none. Drawn at once.
    void setPicture(const QImage& picture, const QPoint& at);
    // While set, pointer events go here (surface position, y down) instead of to the scene.
    // Kinds as platform::PointerEvent::Kind: 0 enter, 1 leave, 2 motion, 3 press, 4 release.
    std::function<void(int kind, double x, double y, int button)> pointerGrab;

    // What the frames drew (tests and diagnostics).
    int presents() const { return presents_; }
    int bufferCount() const;

protected:
    void render() override;
    void pausedChanged(bool paused) override;

private:
    void pointer(int kind, double x, double y, int button);
    void presentPending();

    std::unique_ptr<platform::LayerSurface> surface_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::shared_ptr<platform::wayland::SurfacePointerInput> input_;
    platform::FrameTicker ticker_;
    platform::FramePainter painter_;
    platform::DirtyTracker dirty_;
    std::vector<platform::PixelRect> pending_;  // logical areas not shown yet
    QImage picture_;
    QPoint pictureAt_;
    std::vector<platform::PixelRect> region_;
    bool regionSent_ = false;
    bool awaitingFrame_ = false;  // a frame was committed and its callback has not come
    bool mapped_ = false;
    bool leftDown_ = false;
    double lastX_ = 0, lastY_ = 0;  // the pointer's last surface position
    int presents_ = 0;
};

}  // namespace swishy
