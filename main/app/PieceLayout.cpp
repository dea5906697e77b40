#include "main/app/PieceLayout.h"

#include <algorithm>
#include <functional>

#include <QRect>

#include "main/app/OverlayGeometry.h"
#include "main/scene/HoopScene.h"
#include "platform/render/Renderer.h"
#include "platform/scene/Node.h"

namespace swishy {

namespace {

using platform::PixelRect;
using platform::Rect;

bool inside(const PixelRect& inner, const PixelRect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

Rect unite(const Rect& a, const Rect& b) {
    if (!(a.width() > 0 && a.height() > 0)) return b;
    if (!(b.width() > 0 && b.height() > 0)) return a;
    const double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
    return {x0, y0, std::max(a.maxX(), b.maxX()) - x0, std::max(a.maxY(), b.maxY()) - y0};
}

}  // namespace

std::vector<PixelRect> overlayPieces(const HoopScene& scene, platform::Size size) {
    std::vector<PixelRect> pieces;
    std::size_t keep = 0;  // the ball's window stays, and stays the first, wherever it is
    auto add = [&](const Rect& r) {
        if (!(r.width() > 0 && r.height() > 0)) return;
        const QRect q = platform::toDeviceRect(r, size);
        if (!q.isEmpty()) pieces.push_back({q.x(), q.y(), q.width(), q.height()});
    };
    if (scene.ball && !scene.ball->isHidden()) {
        const platform::Point c = scene.ball->position();
        const double g = HoopScene::grabRadius;
        add(unite(platform::subtreeDrawnBounds(*scene.ball), Rect{c.x - g, c.y - g, 2 * g, 2 * g}));
        keep = pieces.size();
    }
    std::function<void(const platform::Node&)> visit = [&](const platform::Node& node) {
        if (&node == scene.ball.get()) return;
        add(platform::drawnBounds(node));
        for (const auto& child : node.children())
            if (!child->isHidden()) visit(*child);
    };
    visit(scene);
    for (const PixelRect& r : grabAreaPixels(scene, size, 1, GrabParts::HoopOnly)) pieces.push_back(r);

    // One window where another already holds the rectangle.
    std::vector<PixelRect> kept;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        bool covered = false;
        if (i < keep) {
            kept.push_back(pieces[i]);
            continue;
        }
        for (std::size_t j = 0; j < pieces.size() && !covered; ++j) {
            if (i == j || !inside(pieces[i], pieces[j])) continue;
            // Of two equal ones the earlier stays.
            covered = !(pieces[i] == pieces[j]) || j < i;
        }
        if (!covered) kept.push_back(pieces[i]);
    }
    return kept;
}

}  // namespace swishy
