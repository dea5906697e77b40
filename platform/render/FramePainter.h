// SPDX-License-Identifier: MIT
// Paints a view's frames: the scene's changed areas drawn either into a widget's own paint (Qt's
// repaint and backing store), or, each on its own, into one reused image of device pixels that the
// window system puts straight into the window, or into a buffer the window system lends (a
// Wayland surface's shared memory). Keeps the renderer (and its pre-scaled sprites)
// from frame to frame and adds up what each frame's draws did. Only platform/render paints.
#pragma once

#include <vector>

#include <QImage>
#include <QPoint>

#include "platform/core/Geometry.h"
#include "platform/render/Renderer.h"

class QPaintDevice;
class QRect;

namespace platform {

class Scene;

class FramePainter {
public:
    // Paints `areas` (scene coordinates) of `scene` on `device` (a widget in its paint event),
    // which is the scene's size in logical pixels. `clearsArea` as Renderer::setClearsArea.
    void paint(QPaintDevice& device, const Scene& scene, const std::vector<Rect>& areas, bool clearsArea);
    // Clears `rect` of `device` (logical pixels): a paint with no scene.
    static void clear(QPaintDevice& device, const QRect& rect);

    // Draws `area` of `scene` into the frame image at `devicePixelRatio`: premultiplied ARGB of
    // the area's device pixels, clear where nothing is drawn. Sets `origin` to its place in the
    // window (device pixels). Null for an empty area or when no image can be had. The image
    // stays valid until the next call.
    const QImage* drawArea(const Scene& scene, const Rect& area, double devicePixelRatio, QPoint& origin);

    // Draws `deviceArea` (device pixels of `target`, whose devicePixelRatio is the scale) of
    // `scene`, the size of `target` in logical pixels, into `target`: every pixel of the area,
    // clear where nothing is drawn, nothing outside it. Adds to the frame's count.
    void drawInto(QImage& target, const Scene& scene, const QRect& deviceArea);
    // Draws `picture` with its top-left corner at `at` (logical pixels of `target`) over what
    // `deviceArea` of `target` holds: a menu shown in the surface over the scene.
    static void drawPicture(QImage& target, const QImage& picture, const QPoint& at, const QRect& deviceArea);

    // Starts a new frame's count (drawArea adds to it; paint starts and ends one of its own).
    void beginFrame() { stats_ = {}; }
    // What the draws since the frame began did.
    const RenderStats& stats() const { return stats_; }

private:
    void add(const RenderStats& s);

    Renderer renderer_;
    QImage scratch_;  // one buffer reused from frame to frame; an image over it per area
    QImage area_;
    RenderStats stats_;
};

}  // namespace platform
