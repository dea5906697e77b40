#include "main/art/PixelRotation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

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

// Ink is the art's darkest shade: colours within this share of the range between the darkest
// and the lightest pixel. Palettes recolour by brightness and keep its order, so the same pixels
// are ink in every theme's colours.
constexpr double kInkShare = 0.12;

constexpr std::array<std::array<int, 2>, 8> kAround = {
    {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}};

// The pixels of a line from a to b, each step to one of the eight neighbours (Bresenham).
template <typename Visit>
void eachOnLine(std::array<int, 2> a, std::array<int, 2> b, Visit visit) {
    int x = a[0], y = a[1];
    const int dx = std::abs(b[0] - x), dy = -std::abs(b[1] - y);
    const int sx = x < b[0] ? 1 : -1, sy = y < b[1] ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        visit(x, y);
        if (x == b[0] && y == b[1]) return;
        const int e2 = 2 * err;
        if (e2 >= dy) err += dy, x += sx;
        if (e2 <= dx) err += dx, y += sy;
    }
}

// The art made ready to turn: what its pixels are, and the art without its seams enlarged once
// for every turn. The outline is the opaque pixels beside a clear one or the border, the ink the
// darkest shade, the seams the ink inside the outline: the lines drawn on the art.
class Turner {
public:
    explicit Turner(const Bitmap& art) : art_(art), w_(art.width), h_(art.height) {
        if (art.isEmpty()) return;
        const std::vector<Seam> seams = findLines();
        big_ = scale2x(scale2x(scale2x(withoutSeams(seams))));
        endIndex_.assign(std::size_t(w_) * h_, -1);
        for (const Seam& seam : seams) linkSeam(seam);
    }

    // The art turned by `radians`: the shading turned from the enlarged seamless art, the outline
    // closed where the shading pokes through it, and each seam drawn again as one-pixel lines
    // between the turned places of its neighbouring pixels, then thinned where the lines meet, so
    // that the seams stay whole, one pixel thin and end on the outline as in the art.
    Bitmap turn(double radians) const {
        Bitmap out(w_, h_);
        if (art_.isEmpty()) return out;
        const int stride = w_ + 2;  // the flags have a clear border of one pixel all round
        std::vector<std::uint8_t> flags(std::size_t(stride) * (h_ + 2), 0);
        std::vector<std::uint32_t> lineColour(flags.size(), 0);
        const auto at = [&](int x, int y) { return (y + 1) * stride + x + 1; };

        const double c = std::cos(radians), s = std::sin(radians);
        const double cx = w_ / 2.0, cy = h_ / 2.0;
        for (int y = 0; y < h_; ++y) {
            for (int x = 0; x < w_; ++x) {
                // Rows run downwards, so an anticlockwise turn on screen takes this pixel's centre
                // from the source point turned back by the angle (in these y-down terms).
                const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                const double sx = cx + dx * c - dy * s, sy = cy + dx * s + dy * c;
                const int bx = int(std::floor(sx * kEnlarge)), by = int(std::floor(sy * kEnlarge));
                if (bx < 0 || by < 0 || bx >= big_.width || by >= big_.height) continue;
                copyPixel(out, x, y, big_, bx, by);
                if (out.pixel(x, y)[3] > 127) flags[at(x, y)] = kOpaque | (isInk(rgba(out, x, y)) ? kBorder : 0);
            }
        }
        if (inkBelow_ < 0) return out;

        if (outlined_) {
            for (int y = 0; y < h_; ++y)
                for (int x = 0; x < w_; ++x) {
                    const int i = at(x, y);
                    if (flags[i] != kOpaque) continue;
                    if (!(flags[i - 1] & kOpaque) || !(flags[i + 1] & kOpaque) || !(flags[i - stride] & kOpaque) ||
                        !(flags[i + stride] & kOpaque)) {
                        std::memcpy(out.pixel(x, y), &outlineColour_, 4);
                        flags[i] |= kBorder;
                    }
                }
        }
        if (links_.empty()) return out;

        // The inverse of the sampling above: where an art pixel's centre lands.
        const auto landing = [&](int x, int y) -> std::array<int, 2> {
            const double u = x + 0.5 - cx, v = y + 0.5 - cy;
            return {int(std::floor(cx + c * u + s * v)), int(std::floor(cy - s * u + c * v))};
        };
        std::vector<int> drawn;
        const auto paint = [&](int x, int y, std::uint32_t colour) {
            if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
            const int i = at(x, y);
            // Seams run up to the outline, never over it or off the disc.
            if ((flags[i] & (kOpaque | kBorder)) != kOpaque) return;
            if (!(flags[i] & kDrawn)) drawn.push_back(i);
            flags[i] |= kDrawn;
            lineColour[std::size_t(i)] = colour;
        };
        std::vector<std::array<int, 2>> landed(ends_.size());
        for (std::size_t e = 0; e < ends_.size(); ++e) landed[e] = landing(ends_[e][0], ends_[e][1]);
        for (const Link& link : links_)
            eachOnLine(landed[link.from], landed[link.to], [&](int x, int y) { paint(x, y, link.colour); });
        std::sort(drawn.begin(), drawn.end());  // row by row, whatever order the lines came in

        const int around[8] = {-stride - 1, -stride, -stride + 1, -1, 1, stride - 1, stride, stride + 1};
        const auto ink = [&](int i) { return (flags[std::size_t(i)] & (kDrawn | kBorder)) != 0; };
        // Corners of a staircase (a pixel whose two only neighbours are beside it at right angles)
        // go: the line steps diagonally instead, as pixel art draws it.
        for (bool changed = true; changed;) {
            changed = false;
            for (int i : drawn) {
                if (!(flags[std::size_t(i)] & kDrawn)) continue;
                const bool left = ink(i - 1), right = ink(i + 1), up = ink(i - stride), down = ink(i + stride);
                int count = left + right + up + down;
                for (int d : {-stride - 1, -stride + 1, stride - 1, stride + 1}) count += ink(i + d);
                if (count == 2 && (left || right) && (up || down)) {
                    flags[std::size_t(i)] &= std::uint8_t(~kDrawn);
                    changed = true;
                }
            }
        }
        // Where lines cross, a 2 x 2 clump loses pixels whose neighbours stay joined without them.
        const auto inClump = [&](int i) {
            for (int corner : {i - stride - 1, i - stride, i - 1, i})
                if (ink(corner) && ink(corner + 1) && ink(corner + stride) && ink(corner + stride + 1)) return true;
            return false;
        };
        const auto removable = [&](int i) {
            int near[8];
            int n = 0;
            for (int d : around)
                if (ink(i + d)) near[n++] = i + d;
            if (n < 2) return false;  // the end of a line
            if (ink(i - 1) && ink(i + 1) && ink(i - stride) && ink(i + stride)) return false;  // would leave a hole
            // Its neighbours are one group among themselves.
            unsigned joined = 1;
            for (bool grew = true; grew;) {
                grew = false;
                for (int a = 0; a < n; ++a) {
                    if (joined & (1u << a)) continue;
                    for (int b = 0; b < n; ++b) {
                        const int dx = near[a] % stride - near[b] % stride, dy = near[a] / stride - near[b] / stride;
                        if ((joined & (1u << b)) && std::abs(dx) <= 1 && std::abs(dy) <= 1) {
                            joined |= 1u << a;
                            grew = true;
                            break;
                        }
                    }
                }
            }
            return joined == (1u << n) - 1;
        };
        for (bool changed = true; changed;) {
            changed = false;
            for (int i : drawn)
                if ((flags[std::size_t(i)] & kDrawn) && inClump(i) && removable(i)) {
                    flags[std::size_t(i)] &= std::uint8_t(~kDrawn);
                    changed = true;
                }
        }

        for (int i : drawn)
            if (flags[std::size_t(i)] & kDrawn)
                std::memcpy(out.pixel(i % stride - 1, i / stride - 1), &lineColour[std::size_t(i)], 4);
        return out;
    }

private:
    static constexpr std::uint8_t kOpaque = 1, kBorder = 2, kDrawn = 4;

    struct Seam {
        int x, y;
    };
    // Two art pixels a seam line joins (indices into ends_), and the line's colour.
    struct Link {
        std::size_t from, to;
        std::uint32_t colour;
    };

    static std::uint32_t rgba(const Bitmap& b, int x, int y) {
        std::uint32_t v;
        std::memcpy(&v, b.pixel(x, y), 4);
        return v;
    }
    static bool opaqueAt(const Bitmap& b, int x, int y) {
        return x >= 0 && y >= 0 && x < b.width && y < b.height && b.pixel(x, y)[3] > 127;
    }
    // Rec. 709 brightness of a premultiplied colour, 0...1; the recolouring reads it the same way.
    static double brightness(std::uint32_t v) {
        std::uint8_t c[4];
        std::memcpy(c, &v, 4);
        const double a = c[3] / 255.0;
        if (a <= 0) return 0;
        return (0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]) / 255.0 / a;
    }

    // brightness(colour) <= inkBelow_, without its division: this runs for every turned pixel.
    bool isInk(std::uint32_t colour) const {
        std::uint8_t c[4];
        std::memcpy(c, &colour, 4);
        return c[3] > 0 && 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2] <= inkBelow_ * c[3];
    }

    std::vector<Seam> findLines() {
        double lo = 2, hi = -1;
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                if (!opaqueAt(art_, x, y)) continue;
                lo = std::min(lo, brightness(rgba(art_, x, y)));
                hi = std::max(hi, brightness(rgba(art_, x, y)));
            }
        if (hi - lo < 1e-6) return {};  // one shade: nothing stands out as drawn lines
        inkBelow_ = lo + kInkShare * (hi - lo);

        outline_.assign(std::size_t(w_) * h_, 0);
        seam_.assign(std::size_t(w_) * h_, 0);
        std::vector<Seam> seams;
        std::unordered_map<std::uint32_t, int> outlineColours;
        bool allInk = true, anyEdge = false;
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                if (!opaqueAt(art_, x, y)) continue;
                const bool edge = !opaqueAt(art_, x - 1, y) || !opaqueAt(art_, x + 1, y) ||
                                  !opaqueAt(art_, x, y - 1) || !opaqueAt(art_, x, y + 1);
                const std::uint32_t colour = rgba(art_, x, y);
                const bool dark = isInk(colour);
                if (edge) {
                    outline_[std::size_t(y * w_ + x)] = 1;
                    anyEdge = true;
                    allInk = allInk && dark;
                    ++outlineColours[colour];
                } else if (dark) {
                    seam_[std::size_t(y * w_ + x)] = 1;
                    seams.push_back({x, y});
                }
            }
        outlined_ = anyEdge && allInk;
        int most = 0;
        for (const auto& [colour, count] : outlineColours)
            if (count > most || (count == most && colour < outlineColour_)) most = count, outlineColour_ = colour;
        return seams;
    }

    bool seamAt(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_ && seam_[std::size_t(y * w_ + x)]; }
    bool outlineAt(int x, int y) const {
        return x >= 0 && y >= 0 && x < w_ && y < h_ && outline_[std::size_t(y * w_ + x)];
    }

    // The art with its seams painted over in the colours beside them, so that turning the shading
    // cannot scatter bits of seam; the seams are drawn again afterwards as lines.
    Bitmap withoutSeams(const std::vector<Seam>& seams) const {
        Bitmap out = art_;
        std::vector<std::uint8_t> left = seam_;
        for (bool progress = true; progress;) {
            progress = false;
            std::vector<std::pair<Seam, std::uint32_t>> filled;
            for (const Seam& p : seams) {
                if (!left[std::size_t(p.y * w_ + p.x)]) continue;
                // The commonest colour among the neighbours that are neither seam nor outline;
                // of equally common ones the lighter, so a seam between two shades takes one.
                std::vector<std::pair<std::uint32_t, int>> seen;
                for (auto d : kAround) {
                    const int nx = p.x + d[0], ny = p.y + d[1];
                    if (!opaqueAt(out, nx, ny) || left[std::size_t(ny * w_ + nx)] || outlineAt(nx, ny)) continue;
                    const std::uint32_t colour = rgba(out, nx, ny);
                    auto it = std::find_if(seen.begin(), seen.end(), [&](auto& e) { return e.first == colour; });
                    if (it == seen.end()) seen.push_back({colour, 1});
                    else ++it->second;
                }
                if (seen.empty()) continue;
                auto best = seen.begin();
                for (auto it = seen.begin(); it != seen.end(); ++it)
                    if (it->second > best->second ||
                        (it->second == best->second && brightness(it->first) > brightness(best->first)))
                        best = it;
                filled.push_back({p, best->first});
            }
            for (const auto& [p, colour] : filled) {
                std::memcpy(out.pixel(p.x, p.y), &colour, 4);
                left[std::size_t(p.y * w_ + p.x)] = 0;
                progress = true;
            }
        }
        return out;  // a seam with only outline around it keeps its colour
    }

    // The lines that draw one seam pixel again: a dot where it lands, and a line to each
    // neighbouring seam pixel (once per pair) and to each neighbouring outline pixel. A diagonal
    // neighbour gets a line of its own only where no side neighbour already joins the two.
    void linkSeam(const Seam& p) {
        const std::uint32_t colour = rgba(art_, p.x, p.y);
        const std::size_t from = end(p.x, p.y);
        links_.push_back({from, from, colour});
        for (auto d : kAround) {
            const int nx = p.x + d[0], ny = p.y + d[1];
            const bool diagonal = d[0] != 0 && d[1] != 0;
            const bool bySeam = diagonal && (seamAt(p.x + d[0], p.y) || seamAt(p.x, p.y + d[1]));
            const bool byOutline = diagonal && (outlineAt(p.x + d[0], p.y) || outlineAt(p.x, p.y + d[1]));
            const bool later = d[1] > 0 || (d[1] == 0 && d[0] > 0);
            if ((seamAt(nx, ny) && later && !bySeam) || (outlineAt(nx, ny) && !bySeam && !byOutline))
                links_.push_back({from, end(nx, ny), colour});
        }
    }

    // The index in ends_ of an art pixel that a line starts or ends at, added the first time.
    std::size_t end(int x, int y) {
        int& index = endIndex_[std::size_t(y * w_ + x)];
        if (index < 0) {
            index = int(ends_.size());
            ends_.push_back({x, y});
        }
        return std::size_t(index);
    }

    const Bitmap& art_;
    int w_, h_;
    Bitmap big_;
    double inkBelow_ = -1;  // brightness at or below which a colour is ink; below 0: no ink
    std::vector<std::uint8_t> outline_, seam_;             // per art pixel
    bool outlined_ = false;           // every outline pixel is ink: the art has a drawn outline
    std::uint32_t outlineColour_ = 0;  // the outline's commonest colour
    std::vector<Link> links_;
    std::vector<std::array<int, 2>> ends_;  // the art pixels the links join, each once
    std::vector<int> endIndex_;             // per art pixel: its index in ends_, or -1
};

// A square picture turned a quarter anticlockwise on screen `quarters` times (1 to 3): exact,
// pixel for pixel.
Bitmap quarterTurns(const Bitmap& square, int quarters) {
    const int n = square.width;
    Bitmap out(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // One anticlockwise quarter takes the pixel at (x, y) from (n - 1 - y, x).
            const int sx = quarters == 1 ? n - 1 - y : quarters == 2 ? n - 1 - x : y;
            const int sy = quarters == 1 ? x : quarters == 2 ? n - 1 - y : n - 1 - x;
            copyPixel(out, x, y, square, sx, sy);
        }
    return out;
}

}  // namespace

Bitmap rotatePixelArt(const Bitmap& art, double radians) { return Turner(art).turn(radians); }

std::vector<Bitmap> pixelArtTurns(const Bitmap& art, int count) {
    const Turner turner(art);  // enlarges the art once for every turn
    std::vector<Bitmap> turns;
    turns.reserve(std::size_t(std::max(count, 0)));
    // A square picture turns a quarter exactly, so only the first quarter's turns are made and
    // the rest are those turned by whole quarters; the art itself is the turn by nothing.
    const bool byQuarters = art.width == art.height && count % 4 == 0;
    const int made = byQuarters ? count / 4 : count;
    for (int i = 0; i < made; ++i)
        turns.push_back(i == 0 ? art : turner.turn(2 * M_PI * i / count));
    for (int i = made; i < count; ++i) turns.push_back(quarterTurns(turns[std::size_t(i % made)], i / made));
    return turns;
}

}  // namespace swishy
