#include "main/art/PixelRotation.h"

#include <cmath>
#include <vector>
#include <cstring>

namespace swishy {

using platform::Bitmap;

namespace {

bool same(const Bitmap& b, int x1, int y1, int x2, int y2) {
    return std::memcmp(b.pixel(x1, y1), b.pixel(x2, y2), 4) == 0;
}

void copyPixel(Bitmap& to, int tx, int ty, const Bitmap& from, int fx, int fy) {
    std::memcpy(to.pixel(tx, ty), from.pixel(fx, fy), 4);
}

}  // namespace

Bitmap scale2x(const Bitmap& art) {
    Bitmap out(art.width * 2, art.height * 2);
    const auto clampX = [&](int x) { return x < 0 ? 0 : x >= art.width ? art.width - 1 : x; };
    const auto clampY = [&](int y) { return y < 0 ? 0 : y >= art.height ? art.height - 1 : y; };
    for (int y = 0; y < art.height; ++y) {
        for (int x = 0; x < art.width; ++x) {
            // The neighbours above, left, right and below (the edge repeats past the border).
            const int ax = x, ay = clampY(y - 1), lx = clampX(x - 1), ly = y;
            const int rx = clampX(x + 1), ry = y, bx = x, by = clampY(y + 1);
            int corner[4][2] = {{x, y}, {x, y}, {x, y}, {x, y}};  // top-left, top-right, bottom-left, bottom-right
            if (!same(art, ax, ay, bx, by) && !same(art, lx, ly, rx, ry)) {
                if (same(art, lx, ly, ax, ay)) corner[0][0] = lx, corner[0][1] = ly;
                if (same(art, ax, ay, rx, ry)) corner[1][0] = rx, corner[1][1] = ry;
                if (same(art, lx, ly, bx, by)) corner[2][0] = lx, corner[2][1] = ly;
                if (same(art, bx, by, rx, ry)) corner[3][0] = rx, corner[3][1] = ry;
            }
            copyPixel(out, 2 * x, 2 * y, art, corner[0][0], corner[0][1]);
            copyPixel(out, 2 * x + 1, 2 * y, art, corner[1][0], corner[1][1]);
            copyPixel(out, 2 * x, 2 * y + 1, art, corner[2][0], corner[2][1]);
            copyPixel(out, 2 * x + 1, 2 * y + 1, art, corner[3][0], corner[3][1]);
        }
    }
    return out;
}

namespace {

constexpr int kEnlarge = 8;  // three rounds of Scale2x

Bitmap enlarged(const Bitmap& art) { return scale2x(scale2x(scale2x(art))); }

// A width x height picture turned by `radians` from the art enlarged kEnlarge times.
Bitmap turn(const Bitmap& big, int width, int height, double radians) {
    Bitmap out(width, height);
    const double c = std::cos(radians), s = std::sin(radians);
    const double cx = width / 2.0, cy = height / 2.0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Rows run downwards, so an anticlockwise turn on screen takes this pixel's centre
            // from the source point turned back by the angle (in these y-down terms).
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const double sx = cx + dx * c - dy * s, sy = cy + dx * s + dy * c;
            const int bx = int(std::floor(sx * kEnlarge)), by = int(std::floor(sy * kEnlarge));
            if (bx < 0 || by < 0 || bx >= big.width || by >= big.height) continue;
            copyPixel(out, x, y, big, bx, by);
        }
    }
    return out;
}

}  // namespace

Bitmap rotatePixelArt(const Bitmap& art, double radians) { return turn(enlarged(art), art.width, art.height, radians); }

std::vector<Bitmap> pixelArtTurns(const Bitmap& art, int count) {
    const Bitmap big = enlarged(art);  // once for every turn
    std::vector<Bitmap> turns;
    turns.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) turns.push_back(turn(big, art.width, art.height, 2 * M_PI * i / count));
    return turns;
}

}  // namespace swishy
