// SPDX-License-Identifier: MIT
// Draws a Scene with QPainter onto any paint device: the translucent overlay on screen, or an
// image offscreen. Scene points are the painter's logical pixels times a device scale; the
// scene's y-up frame is turned into Qt's y-down frame once, at the root.
//
// Nodes are drawn by global z (the sum of z positions up the tree), ties in tree order
// (depth-first, children in the order added); sibling order means nothing else. Alpha
// multiplies down the tree and a hidden node hides its subtree. A draw may be limited to a dirty
// rectangle: nodes whose drawn bounds miss it cost no painter work at all.
//
// Sprites are scaled with the nearest pixel. An axis-aligned sprite is scaled once into a small
// cache of pre-scaled images and then blitted 1:1, which is several times cheaper per frame than
// letting the painter scale it each time.
//
// Needs no window system except for labels, which need a QGuiApplication for their fonts (see
// Offscreen.h for a headless one). Only this library includes <QPainter>.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include <QRect>

#include "platform/core/Geometry.h"

class QPainter;
class QPaintDevice;

namespace platform {

class Node;
class Scene;

// What one draw did, for tests and diagnostics.
struct RenderStats {
    int nodesDrawn = 0;       // nodes whose content reached the painter
    int nodesSkipped = 0;     // visible nodes left out because they miss the dirty rectangle
    int spriteCacheHits = 0;  // sprites blitted from a pre-scaled image made earlier
    int spriteCacheMisses = 0;  // sprites that had to be scaled this time
    int shapeImageHits = 0;     // shapes blended from images made when they last looked the same
    int shapesRasterised = 0;   // shapes whose paths were filled and stroked this time
};

class Renderer {
public:
    // Pre-scaled sprite images kept at most; the least recently used goes first. Room for a
    // spinning sprite's every turn (72) beside the hoop's layers, so that a turning ball does not
    // push the large hoop images out.
    static constexpr std::size_t spriteCacheCapacity = 96;

    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Draws `scene` onto `device`. `deviceScale` is the device's logical pixels per scene point:
    // the device is the scene's size times the scale (1 for a window whose size is the scene's;
    // Qt adds the device pixel ratio itself). The drawn area (the dirty rectangle, else the whole
    // scene) is first replaced by the scene's background colour, clear by default. With
    // `dirty` (scene coordinates), painting is clipped to it (widened to whole device pixels)
    // and nodes whose drawnBounds miss it are skipped.
    RenderStats draw(const Scene& scene, QPaintDevice& device, double deviceScale = 1,
                     std::optional<Rect> dirty = std::nullopt);
    // The same on a painter that is already active, drawing in its current coordinate system
    // (its transform is taken as the device's). The painter's state is restored afterwards.
    RenderStats draw(const Scene& scene, QPainter& painter, double deviceScale = 1,
                     std::optional<Rect> dirty = std::nullopt);

    // Whether a draw replaces the drawn area with a clear background before drawing the nodes
    // (the default). Off for a target that holds clear pixels there already, such as a
    // translucent window's backing store, which Qt clears before each paint: the clear fill
    // is then skipped (a background with colour is still filled).
    void setClearsArea(bool clears);

    // Pre-scaled sprite images currently held (entries of dead textures are dropped each draw).
    std::size_t cachedSpriteCount() const;
    void clearSpriteCache();
    // Forgets the images of shapes that looked the same from one draw to the next.
    void clearShapeImages();
    // Shapes the renderer keeps an entry for (drawn lately and still alive).
    std::size_t cachedShapeCount() const;
    // Fills and strokes every shape's path straight onto the target, as a plain QPainter does:
    // the pixels the images must give, for tests and benchmarks.
    void setDrawsShapesDirectly(bool direct);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The area a node's own content (not its children) covers when drawn, in scene coordinates: its
// localContentBounds taken through the node's and its ancestors' transforms (the root's own
// transform is not applied, as in Node::convertToScene), grown by one point on each side for
// antialiasing. Labels are measured with their font (which needs a QGuiApplication, made
// headless if there is none); without one they are estimated. Empty for a node that draws
// nothing of its own. Ignores hidden flags and alpha.
Rect drawnBounds(const Node& node);

// drawnBounds of the node and its descendants united, leaving out hidden nodes and everything
// beneath them; empty when nothing is left. Useful to find the area a subtree covers before and
// after it changes.
Rect subtreeDrawnBounds(const Node& node);

// A scene rectangle in the coordinates of a device the scene is drawn on at `deviceScale` (y
// down, origin top left), widened to whole pixels: what a window passes to QWidget::update.
QRect toDeviceRect(const Rect& sceneRect, Size sceneSize, double deviceScale = 1);
// A device rectangle (a paint event's, say) in scene coordinates, for Renderer::draw.
Rect toSceneRect(const QRect& deviceRect, Size sceneSize, double deviceScale = 1);

}  // namespace platform
