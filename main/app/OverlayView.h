// The view that presents the scene in the overlay window: it runs the frame cycle 60 times a
// second from a precise timer and repaints only what changed. After each frame the dirty
// tracker compares every drawn node with the frame before; the old and new bounds of what
// changed are repainted, each area once, with the renderer limited to it (nodes outside it
// skipped, sprites taken pre-scaled from the renderer's cache). A paused view stops its timer:
// no frames, no wakeups, until the scene wakes it.
//
// Mouse presses, drags and releases reach the scene's handlers in scene coordinates (points,
// y up from the bottom-left corner): the left button grabs, drags and lets go, the right
// button and the others request bounces. Scene points are Qt's logical pixels.
#pragma once

#include <functional>
#include <vector>

#include <QImage>
#include <QRegion>
#include <QWidget>

#include "platform/core/Geometry.h"
#include "platform/desktop/FrameTicker.h"
#include "platform/render/DirtyTracker.h"
#include "platform/render/FramePainter.h"
#include "platform/scene/View.h"

namespace swishy {

class OverlayView : public QWidget, public platform::View {
public:
    explicit OverlayView(QWidget* parent = nullptr);
    ~OverlayView() override;

    // Runs the frame timer unless the view is paused.
    void startFrames();
    void stopFrames();
    bool framesRunning() const { return ticker_.isActive(); }

    // Called after every frame (the shell refreshes the input shape there).
    std::function<void()> afterFrame;
    // Called at the end of every paint with the area painted (logical pixels), while the
    // window's backing store still holds the new frame and before it reaches the screen.
    std::function<void(const QRegion&)> afterPaint;
    // Where frames go when set: the changed areas are drawn into an image of their own and
    // handed over (device pixels, premultiplied ARGB, with their place in the window), past
    // Qt's repaint machinery and backing store. When it reports false the frame is painted
    // through Qt as usual. Exposures, resizes and the first frame always go through Qt, whose
    // paint draws the scene as it is then, so the two ways never disagree on screen.
    std::function<bool(const QImage& pixels, const QPoint& origin)> putFrame;

    // The scene point of a local (logical, y-down) position.
    platform::Point scenePoint(const QPointF& local) const;
    // The local rectangle (logical, y-down) covering a scene rectangle, grown to whole pixels.
    QRect localRect(const platform::Rect& sceneRect) const;

    // Repaints everything at the next paint (after a size change).
    void invalidateAll();

    // What the last paint did (tests and diagnostics).
    const platform::RenderStats& lastPaintStats() const { return painter_.stats(); }

protected:
    void render() override;
    void pausedChanged(bool paused) override;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The scene rectangles of a local region, touching ones merged.
    static std::vector<platform::Rect> sceneAreas(const QRegion& region, const platform::Scene& scene);
    // Draws each area into the frame image and hands it to putFrame; false if it refused.
    bool putAreas(const platform::Scene& scene, const std::vector<platform::Rect>& areas);

    platform::FrameTicker ticker_;
    platform::FramePainter painter_;
    platform::DirtyTracker dirty_;
};

}  // namespace swishy
