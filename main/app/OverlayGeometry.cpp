#include "main/app/OverlayGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "main/scene/HoopScene.h"

namespace swishy {

namespace {

using platform::Point;
using platform::Rect;

// The exact run [lo, hi] of integers for which `in` holds, given one integer `inside` where it
// holds and a guess of the ends. `in` must hold on one contiguous run, clipped to [min, max].
template <class In>
void exactRun(int inside, int& lo, int& hi, int min, int max, In in) {
    lo = std::clamp(std::min(lo, inside), min, inside);
    hi = std::clamp(std::max(hi, inside), inside, max);
    while (!in(lo)) ++lo;
    while (lo > min && in(lo - 1)) --lo;
    while (!in(hi)) --hi;
    while (hi < max && in(hi + 1)) ++hi;
}

constexpr int kNone = std::numeric_limits<int>::min();
constexpr int kLowest = kNone + 1;
constexpr int kHighest = std::numeric_limits<int>::max() - 1;

int floorToInt(double v) { return int(std::floor(std::clamp(v, -1e9, 1e9))); }
int ceilToInt(double v) { return int(std::ceil(std::clamp(v, -1e9, 1e9))); }

}  // namespace

PixelRect overlayFrame(PixelRect screen, PixelRect available) {
    PixelRect frame = available.isEmpty() ? screen : available;
    if (frame == screen && frame.height > 1) frame.height -= 1;
    return frame;
}

Point scenePointOfPixel(double px, double py, double windowHeight, double devicePixelRatio) {
    return scenePointOfLocal(px / devicePixelRatio, py / devicePixelRatio, windowHeight);
}

std::vector<PixelRect> grabAreaPixels(const HoopScene& scene, platform::Size windowSize, double dpr,
                                      GrabParts parts) {
    std::vector<PixelRect> rects;
    if (!(dpr > 0)) return rects;
    const double H = windowSize.height;
    const int widthPx = int(std::lround(windowSize.width * dpr));
    const int heightPx = int(std::lround(H * dpr));
    if (widthPx <= 0 || heightPx <= 0) return rects;
    auto sceneOf = [&](int px, int py) { return scenePointOfPixel(px, py, H, dpr); };

    // The ball's grab disc, row by row, with the scene's own distance test.
    if (scene.ball && parts == GrabParts::BallAndHoop) {
        const Point c = scene.ball->position();
        const double r = HoopScene::grabRadius;
        const int firstRow = std::max(0, floorToInt(dpr * (H - c.y - r)) - 1);
        const int lastRow = std::min(heightPx - 1, ceilToInt(dpr * (H - c.y + r)) + 1);
        const int nearest = int(std::lround(std::clamp(c.x * dpr, -1e9, 1e9)));
        PixelRect run;  // rows with equal extent so far
        for (int py = firstRow; py <= lastRow; ++py) {
            auto in = [&](int px) { return platform::distance(sceneOf(px, py), c) <= r; };
            int inside = nearest;
            if (!in(inside)) inside = in(nearest - 1) ? nearest - 1 : in(nearest + 1) ? nearest + 1 : kNone;
            int lo = 0, hi = -1;
            if (inside != kNone) {
                const double dy = sceneOf(0, py).y - c.y;
                const double half = std::sqrt(std::max(0.0, r * r - dy * dy));
                lo = ceilToInt(dpr * (c.x - half));
                hi = floorToInt(dpr * (c.x + half));
                exactRun(inside, lo, hi, kLowest, kHighest, in);
                lo = std::max(lo, 0);
                hi = std::min(hi, widthPx - 1);
            }
            const PixelRect row{lo, py, hi - lo + 1, 1};
            if (!run.isEmpty() && !row.isEmpty() && row.x == run.x && row.width == run.width &&
                run.y + run.height == py) {
                ++run.height;
                continue;
            }
            if (!run.isEmpty()) rects.push_back(run);
            run = row.isEmpty() ? PixelRect{} : row;
        }
        if (!run.isEmpty()) rects.push_back(run);
    }

    // Each hoop solid grown by the grab margin, with the scene's own containment test.
    if (scene.hoopRoot && scene.geometry) {
        const Point root = scene.hoopRoot->position();
        for (const Rect& solid : scene.solidRects()) {
            const Rect grown = solid.insetBy(-HoopScene::hoopGrabMargin, -HoopScene::hoopGrabMargin);
            auto inX = [&](int px) {
                const double lx = sceneOf(px, 0).x - root.x;
                return lx >= grown.minX() && lx < grown.maxX();
            };
            auto inY = [&](int py) {
                const double ly = sceneOf(0, py).y - root.y;
                return ly >= grown.minY() && ly < grown.maxY();
            };
            int left = ceilToInt(dpr * (root.x + grown.minX()));
            int right = ceilToInt(dpr * (root.x + grown.maxX())) - 1;
            int top = floorToInt(dpr * (H - root.y - grown.maxY())) + 1;
            int bottom = floorToInt(dpr * (H - root.y - grown.minY()));
            const int midX = left + (right - left) / 2;
            const int midY = top + (bottom - top) / 2;
            if (right < left || bottom < top || !inX(midX) || !inY(midY)) continue;
            exactRun(midX, left, right, kLowest, kHighest, inX);
            exactRun(midY, top, bottom, kLowest, kHighest, inY);
            left = std::max(left, 0);
            top = std::max(top, 0);
            right = std::min(right, widthPx - 1);
            bottom = std::min(bottom, heightPx - 1);
            if (right >= left && bottom >= top) rects.push_back({left, top, right - left + 1, bottom - top + 1});
        }
    }
    return rects;
}

std::vector<platform::Rect> sceneWindows(const std::vector<PixelRect>& windows, const PixelRect& frame) {
    std::vector<platform::Rect> out;
    out.reserve(windows.size());
    for (const PixelRect& w : windows) {
        if (w.intersected(frame).isEmpty()) continue;
        // The window's bottom edge, y up from the frame's bottom.
        const double bottom = double(frame.y + frame.height) - double(w.y + w.height);
        out.push_back({double(w.x - frame.x), bottom, double(w.width), double(w.height)});
    }
    return out;
}

}  // namespace swishy
