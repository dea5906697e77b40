#include "main/app/PieceLayout.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include <QRect>

#include "main/app/OverlayGeometry.h"
#include "main/scene/HoopScene.h"
#include "platform/render/Renderer.h"
#include "platform/scene/Node.h"
#include "platform/scene/SpriteNode.h"
#include "platform/scene/Texture.h"

namespace swishy {

namespace {

using platform::PixelRect;
using platform::Rect;

// Bands of a picture's rows that hold drawn pixels, in its pixels (y down), each as wide as its
// widest row: at most maxBands, joined where that adds the least empty area.
constexpr std::size_t maxBands = 4;

std::vector<PixelRect> pictureBands(const platform::Bitmap& bitmap) {
    std::vector<PixelRect> bands;
    for (int y = 0; y < bitmap.height; ++y) {
        int lo = bitmap.width, hi = -1;
        for (int x = 0; x < bitmap.width; ++x) {
            if (bitmap.pixel(x, y)[3] == 0) continue;
            lo = std::min(lo, x);
            hi = x;
        }
        if (hi < 0) continue;
        PixelRect row{lo, y, hi - lo + 1, 1};
        if (!bands.empty() && bands.back().y + bands.back().height == y && bands.back().x == row.x &&
            bands.back().width == row.width)
            ++bands.back().height;
        else
            bands.push_back(row);
    }
    while (bands.size() > maxBands) {
        std::size_t best = 0;
        long bestWaste = -1;
        for (std::size_t i = 0; i + 1 < bands.size(); ++i) {
            const long waste = bands[i].united(bands[i + 1]).area() - bands[i].area() - bands[i + 1].area();
            if (bestWaste < 0 || waste < bestWaste) {
                bestWaste = waste;
                best = i;
            }
        }
        bands[best] = bands[best].united(bands[best + 1]);
        bands.erase(bands.begin() + long(best) + 1);
    }
    return bands;
}

// The bands of a texture, worked out once per texture (textures never change).
const std::vector<PixelRect>& bandsOf(const std::shared_ptr<const platform::Texture>& texture) {
    static std::map<const platform::Texture*, std::pair<std::weak_ptr<const platform::Texture>, std::vector<PixelRect>>>
        cache;
    auto it = cache.find(texture.get());
    if (it == cache.end() || it->second.first.lock() != texture) {
        std::erase_if(cache, [](const auto& entry) { return entry.second.first.expired(); });
        it = cache.insert_or_assign(texture.get(), std::pair{std::weak_ptr(texture), pictureBands(texture->bitmap())})
                 .first;
    }
    return it->second.second;
}

// A sprite's drawn area as its picture's bands, in scene coordinates, grown by a point for
// antialiasing as drawnBounds is; empty when the sprite has no picture.
std::vector<Rect> spriteBands(const platform::SpriteNode& sprite) {
    std::vector<Rect> rects;
    if (!sprite.texture || sprite.texture->bitmap().isEmpty()) return rects;
    const platform::Bitmap& bitmap = sprite.texture->bitmap();
    const double sx = sprite.size.width / bitmap.width, sy = sprite.size.height / bitmap.height;
    for (const PixelRect& band : bandsOf(sprite.texture)) {
        const double x0 = -sprite.size.width / 2 + band.x * sx, x1 = x0 + band.width * sx;
        const double y1 = sprite.size.height / 2 - band.y * sy, y0 = y1 - band.height * sy;
        double minX = 1e18, minY = 1e18, maxX = -1e18, maxY = -1e18;
        for (const platform::Point corner : {platform::Point{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}}) {
            const platform::Point p = sprite.convertToScene(corner);
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        rects.push_back({minX - 1, minY - 1, maxX - minX + 2, maxY - minY + 2});
    }
    return rects;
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
        const Rect disc{c.x - g, c.y - g, 2 * g, 2 * g};
        const Rect drawn = platform::subtreeDrawnBounds(*scene.ball);
        add(drawn.isEmpty() ? disc : drawn.united(disc));
        keep = pieces.size();
    }
    std::function<void(const platform::Node&)> visit = [&](const platform::Node& node) {
        if (&node == scene.ball.get()) return;
        // A picture's clear margins take no clicks: its drawn rows in a few bands.
        if (const auto* sprite = dynamic_cast<const platform::SpriteNode*>(&node))
            for (const Rect& band : spriteBands(*sprite)) add(band);
        else
            add(platform::drawnBounds(node));
        for (const auto& child : node.children())
            if (!child->isHidden()) visit(*child);
    };
    visit(scene);
    for (const PixelRect& r : grabAreaPixels(scene, size, 1, GrabParts::HoopOnly)) pieces.push_back(r);

    // Two windows that nearly overlap become one (the net's back and front, a picture's bands
    // that touch): fewer windows for the compositor, hardly more area taking clicks.
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = keep; i < pieces.size() && !joined; ++i) {
            for (std::size_t j = i + 1; j < pieces.size() && !joined; ++j) {
                const PixelRect both = pieces[i].united(pieces[j]);
                const long covered = pieces[i].area() + pieces[j].area() - pieces[i].intersected(pieces[j]).area();
                if (both.area() - covered > both.area() / 10) continue;
                pieces[i] = both;
                pieces.erase(pieces.begin() + long(j));
                joined = true;
            }
        }
    }
    // One window where another already holds the rectangle.
    std::vector<PixelRect> kept;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        bool covered = false;
        if (i < keep) {
            kept.push_back(pieces[i]);
            continue;
        }
        for (std::size_t j = 0; j < pieces.size() && !covered; ++j) {
            if (i == j || !pieces[j].contains(pieces[i])) continue;
            // Of two equal ones the earlier stays.
            covered = !(pieces[i] == pieces[j]) || j < i;
        }
        if (!covered) kept.push_back(pieces[i]);
    }
    return kept;
}

}  // namespace swishy
