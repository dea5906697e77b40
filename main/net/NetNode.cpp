#include "main/net/NetNode.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>
#include <tuple>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace swishy {

using platform::Color;
using platform::LineCap;
using platform::LineJoin;
using platform::Point;
using platform::ShapeNode;

namespace {

constexpr double kStructural = 1.0;
constexpr double kShear = 0.12;

Point lerp(Point a, Point b, double t) { return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}; }

double length(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

// Screens on squared lengths that skip a square root only where it cannot change the outcome:
// a length whose square is clearly below (or above) the square of a bound is below (or above)
// the bound however the root rounds. Close calls take the exact test.
constexpr double kScreen = 1e-9;
bool clearlyShorter(double squared, double bound) { return squared < bound * bound * (1 - kScreen); }
bool clearlyLonger(double squared, double bound) { return squared > bound * bound * (1 + kScreen); }

// The grid, row by row from the rim down: each row runs from the rim tip's side to the
// backboard's side, lower and narrower with every row by the art's drop and taper.
std::vector<Point> layOut(const HoopGeometry& g, int cols, int rows) {
    assert(cols >= 2 && rows >= 2 && "A net needs at least 2 columns and 2 rows");
    // Flipped, the corners are mirrored; column 0 still starts at the rim tip.
    const Point topLeft = g.rimTip(), topRight = g.rimBack();
    const Point bottomLeft = g.netBottomTip(), bottomRight = g.netBottomBack();

    std::vector<Point> points;
    points.reserve(std::size_t(cols) * std::size_t(rows));
    for (int r = 0; r < rows; ++r) {
        const double t = double(r) / double(rows - 1);
        const Point left = lerp(topLeft, bottomLeft, t);
        const Point right = lerp(topRight, bottomRight, t);
        for (int c = 0; c < cols; ++c) points.push_back(lerp(left, right, double(c) / double(cols - 1)));
    }
    return points;
}

std::vector<Link> makeLinks(const std::vector<Point>& p, int cols, int rows) {
    std::vector<Link> links;
    const auto add = [&](int a, int b, double stiffness) {
        links.push_back({.a = a, .b = b, .rest = distance(p[a], p[b]), .stiffness = stiffness});
    };
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const int i = r * cols + c;
            if (r + 1 < rows) add(i, i + cols, kStructural);
            // The rim row has no horizontal links: its points are pinned.
            if (r > 0 && c + 1 < cols) add(i, i + 1, kStructural);
            if (c + 1 < cols && r + 1 < rows) {
                add(i, i + cols + 1, kShear);
                add(i + 1, i + cols, kShear);
            }
        }
    }
    return links;
}

std::vector<double> makeGapX(const std::vector<Point>& p, int cols) {
    std::vector<double> gaps(p.size(), 0.0);
    for (std::size_t i = 0; i < p.size(); ++i)
        if (i % std::size_t(cols) > 0) gaps[i] = (p[i].x - p[i - 1].x) / 2;
    return gaps;
}

std::vector<double> makeGapY(const std::vector<Point>& p, int cols) {
    std::vector<double> gaps(p.size(), 0.0);
    for (std::size_t i = std::size_t(cols); i < p.size(); ++i) gaps[i] = (p[i].y - p[i - cols].y) / 2;
    return gaps;
}

// Columns top to bottom, then rows 1... from column 0 outwards; the rim row gets no strand.
std::vector<std::vector<int>> makeWeave(int cols, int rows) {
    std::vector<std::vector<int>> strands;
    for (int c = 0; c < cols; ++c) {
        std::vector<int> s;
        for (int r = 0; r < rows; ++r) s.push_back(r * cols + c);
        strands.push_back(std::move(s));
    }
    for (int r = 1; r < rows; ++r) {
        std::vector<int> s;
        for (int c = 0; c < cols; ++c) s.push_back(r * cols + c);
        strands.push_back(std::move(s));
    }
    return strands;
}

// (1 - f) x colour + f x other on r, g and b; the colour's own alpha is kept.
Color mixed(Color c, Color other, double f) {
    return {(1 - f) * c.r + f * other.r, (1 - f) * c.g + f * other.g, (1 - f) * c.b + f * other.b, c.a};
}

void configure(ShapeNode& layer, Color stroke, double lineWidth, LineCap cap, bool antialiased, Point position,
               double z, double alpha) {
    layer.strokeColor = stroke;
    layer.fillColor = Color::clear();
    layer.lineWidth = lineWidth;
    layer.lineCap = cap;
    layer.lineJoin = LineJoin::Bevel;
    layer.antialiased = antialiased;
    layer.setPosition(position);
    layer.setZPosition(z);
    layer.setAlpha(alpha);
}

// Orders a sequence of constraints by dependency level: each comes after every earlier one that
// moves one of its points. Those of the same level move disjoint points, so they may run in any
// order: links first, then ball pushes, and consecutive links of a level are marked as pairs.
template <typename C>
std::vector<C> byLevel(const std::vector<C>& sequence, std::size_t pointCount) {
    std::vector<int> lastLevel(pointCount, 0);
    struct Key {
        int level;
        bool push;
        std::size_t position;  // in the sequence
        bool operator<(const Key& o) const {
            return std::tie(level, push, position) < std::tie(o.level, o.push, o.position);
        }
    };
    std::vector<Key> keyed;
    keyed.reserve(sequence.size());
    for (std::size_t k = 0; k < sequence.size(); ++k) {
        const C& c = sequence[k];
        const std::size_t a = std::size_t(c.a), b = std::size_t(c.b);
        int level = 0;
        if (c.moveA) level = std::max(level, lastLevel[a]);
        if (c.moveB) level = std::max(level, lastLevel[b]);
        ++level;
        if (c.moveA) lastLevel[a] = level;
        if (c.moveB) lastLevel[b] = level;
        keyed.push_back({level, c.push, k});
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<C> ordered;
    ordered.reserve(sequence.size());
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        const bool secondOfPair = i > 0 && ordered[i - 1].pairNext;
        ordered.push_back(sequence[keyed[i].position]);
        ordered.back().pairNext = !secondOfPair && !keyed[i].push && i + 1 < keyed.size() &&
                                  keyed[i + 1].level == keyed[i].level && !keyed[i + 1].push;
    }
    return ordered;
}

}  // namespace

NetNode::NetNode(const HoopGeometry& geometry, int cols, int rows, const NetStyle& style, double pixel)
    : cols(cols),
      rows(rows),
      pos(layOut(geometry, cols, rows)),
      old(pos),
      links(makeLinks(pos, cols, rows)),
      gapX(makeGapX(pos, cols)),
      gapY(makeGapY(pos, cols)),
      pixel(pixel),
      highlight(ShapeNode::make()),
      underside(ShapeNode::make()),
      weave(makeWeave(cols, rows)),
      halo(ShapeNode::make()),
      style(style) {
    name = "net";
    highlight->name = "net.highlight";
    underside->name = "net.underside";
    halo->name = "net.halo";

    // The inner loops run prepared constraints, whole steps of passes in dependency order.
    std::vector<Constraint> relaxPass, stretchPass;  // one pass each, in link order
    for (const Link& l : links) {
        const bool freeA = !isPinned(l.a), freeB = !isPinned(l.b);
        if (!freeA && !freeB) continue;
        const double split = freeA && freeB ? 0.5 : 1.0;
        relaxPass.push_back({.a = l.a, .b = l.b, .length = l.rest, .share = l.stiffness * split,
                              .moveA = freeA, .moveB = freeB, .push = false});
        // The shear diagonals may stretch freely.
        if (l.stiffness >= 1)
            stretchPass.push_back({.a = l.a, .b = l.b, .length = l.rest * maxStretch, .share = split,
                                    .moveA = freeA, .moveB = freeB, .push = false});
    }
    std::vector<Constraint> relaxSteps, relaxStepsWithBall, stretchSteps;
    for (int pass = 0; pass < iterations; ++pass) {
        relaxSteps.insert(relaxSteps.end(), relaxPass.begin(), relaxPass.end());
        relaxStepsWithBall.insert(relaxStepsWithBall.end(), relaxPass.begin(), relaxPass.end());
        for (int j = cols; j < int(pos.size()); ++j)
            relaxStepsWithBall.push_back({.a = j, .b = j, .length = 0, .share = 0, .moveA = true, .moveB = false,
                                          .push = true});
    }
    for (int pass = 0; pass < stretchPasses; ++pass)
        stretchSteps.insert(stretchSteps.end(), stretchPass.begin(), stretchPass.end());
    relaxSchedule_ = byLevel(relaxSteps, pos.size());
    relaxScheduleWithBall_ = byLevel(relaxStepsWithBall, pos.size());
    stretchSchedule_ = byLevel(stretchSteps, pos.size());

    const double px = pixel > 0 ? pixel : 1.5;
    const double lw = style.width > 0 ? style.width : px;
    const bool crisp = pixel > 0;

    // Children in stacking order: glow, shadow, three strand tones, highlight. Layers whose
    // colour the style lacks are left out altogether.
    if (style.glow) {
        configure(*halo, *style.glow, 3.2 * lw, LineCap::Round, true, {0, 0}, -1, 0.33);
        addChild(halo);
    }
    if (style.shadow) {
        configure(*underside, *style.shadow, lw, LineCap::Square, !crisp, {0.5 * px, -0.5 * px}, -0.5, 1);
        addChild(underside);
    }
    const Color tones[3] = {mixed(style.color, Color::black(), 0.16), style.color,
                            mixed(style.color, Color::white(), 0.1)};
    for (int i = 0; i < 3; ++i) {
        auto layer = ShapeNode::make();
        layer->name = "net.strands" + std::to_string(i);
        configure(*layer, tones[i], lw, LineCap::Square, !crisp, {0, 0}, 0, 1);
        strandNodes.push_back(layer);
        addChild(layer);
    }
    if (style.highlight) {
        configure(*highlight, *style.highlight, std::max(1.0, 0.4 * lw), LineCap::Square, !crisp,
                  {-0.4 * px, 0.4 * px}, 0.5, 1);
        addChild(highlight);
    }

    redraw();
}

// The single corrections, inlined into the loops that run them.
inline void NetNode::relaxLink(const Constraint& c) {
    Point* p = pos.data();
    const Point pa = p[c.a];
    const Point pb = p[c.b];
    const double dx = pb.x - pa.x, dy = pb.y - pa.y;
    const double len = std::max(length(dx, dy), minLength);
    // Both ends free: each takes half of the correction; a single free end takes all of it.
    const double k = c.share * ((len - c.length) / len);
    const double cx = dx * k, cy = dy * k;
    if (c.moveA) p[c.a] = {pa.x + cx, pa.y + cy};
    if (c.moveB) p[c.b] = {pb.x - cx, pb.y - cy};
}

// Two links that share no free point, computed side by side with the same operations as
// relaxLink, so the result is identical.
inline void NetNode::relaxTwoLinks(const Constraint& c0, const Constraint& c1) {
#if defined(__SSE2__)
    static_assert(sizeof(Point) == 2 * sizeof(double), "a point loads as one pair of doubles");
    Point* p = pos.data();
    const __m128d a0 = _mm_loadu_pd(&p[c0.a].x), b0 = _mm_loadu_pd(&p[c0.b].x);
    const __m128d a1 = _mm_loadu_pd(&p[c1.a].x), b1 = _mm_loadu_pd(&p[c1.b].x);
    const __m128d d0 = _mm_sub_pd(b0, a0), d1 = _mm_sub_pd(b1, a1);
    const __m128d q0 = _mm_mul_pd(d0, d0), q1 = _mm_mul_pd(d1, d1);
    const __m128d squared = _mm_add_pd(_mm_unpacklo_pd(q0, q1), _mm_unpackhi_pd(q0, q1));
    // max(minLength, len) takes len when either is NaN, as std::max(len, minLength) does.
    const __m128d len = _mm_max_pd(_mm_set1_pd(minLength), _mm_sqrt_pd(squared));
    const __m128d error = _mm_div_pd(_mm_sub_pd(len, _mm_set_pd(c1.length, c0.length)), len);
    const __m128d k = _mm_mul_pd(_mm_set_pd(c1.share, c0.share), error);
    const __m128d v0 = _mm_mul_pd(d0, _mm_unpacklo_pd(k, k)), v1 = _mm_mul_pd(d1, _mm_unpackhi_pd(k, k));
    if (c0.moveA) _mm_storeu_pd(&p[c0.a].x, _mm_add_pd(a0, v0));
    if (c0.moveB) _mm_storeu_pd(&p[c0.b].x, _mm_sub_pd(b0, v0));
    if (c1.moveA) _mm_storeu_pd(&p[c1.a].x, _mm_add_pd(a1, v1));
    if (c1.moveB) _mm_storeu_pd(&p[c1.b].x, _mm_sub_pd(b1, v1));
#else
    relaxLink(c0);
    relaxLink(c1);
#endif
}

inline void NetNode::pushPoint(std::size_t j, Point centre, double reach) {
    const double vx = pos[j].x - centre.x, vy = pos[j].y - centre.y;
    if (clearlyLonger(vx * vx + vy * vy, reach)) return;  // most points are well outside the ball
    const double d = length(vx, vy);
    if (d < reach && d > minLength) {
        // Moved onto the circle, with `old` alongside: the push adds no velocity.
        const double k = (reach - d) / d;
        const platform::Vector push{vx * k, vy * k};
        pos[j] += push;
        old[j] += push;
    }
}

inline void NetNode::limitLink(const Constraint& c) {
    Point* p = pos.data();
    Point* o = old.data();
    const double dx = p[c.b].x - p[c.a].x, dy = p[c.b].y - p[c.a].y;
    if (clearlyShorter(dx * dx + dy * dy, c.length)) return;  // the usual case: within the limit
    const double len = length(dx, dy);
    if (len > c.length && len > minLength) {
        // Each correction brings the link to exactly its limit and adds no velocity.
        const double k = (len - c.length) / len * c.share;
        const platform::Vector v{dx * k, dy * k};
        if (c.moveA) {
            p[c.a] += v;
            o[c.a] += v;
        }
        if (c.moveB) {
            p[c.b] -= v;
            o[c.b] -= v;
        }
    }
}

void NetNode::simulate(double elapsed, std::optional<Point> ballCentre, double ballRadius) {
    // A negative, zero or NaN elapsed time adds nothing.
    if (elapsed > 0) accumulator += std::min(elapsed, maxElapsed);
    if (accumulator < fixedStep) return;
    int steps = 0;
    do {
        step(ballCentre, ballRadius);
        accumulator -= fixedStep;
        ++steps;
    } while (accumulator >= fixedStep && steps < maxStepsPerCall);
    enforceOrder();
    redraw();
}

void NetNode::step(std::optional<Point> ballCentre, double ballRadius) {
    integrate();
    relax(ballCentre, ballRadius);
    limitStretch();
    // While the ball is near, the net never freezes.
    if (!ballCentre) settle();
}

void NetNode::integrate() {
    const double drop = gravity * fixedStep * fixedStep;
    const std::size_t n = pos.size();
    for (std::size_t j = std::size_t(cols); j < n; ++j) {
        double vx = (pos[j].x - old[j].x) * damping;
        double vy = (pos[j].y - old[j].y) * damping;
        if (!clearlyShorter(vx * vx + vy * vy, maxTravel) && length(vx, vy) > maxTravel) {
            const double scale = maxTravel / length(vx, vy);
            vx *= scale;
            vy *= scale;
        }
        old[j] = pos[j];
        pos[j].x += vx;
        pos[j].y += vy + drop;
    }
}

void NetNode::relax(std::optional<Point> ballCentre, double ballRadius) {
    const std::vector<Constraint>& schedule = ballCentre ? relaxScheduleWithBall_ : relaxSchedule_;
    const double reach = ballRadius + std::max(2.0, pixel) * 0.5;
    const Constraint* c = schedule.data();
    const Constraint* const end = c + schedule.size();
    while (c != end) {
        if (c->pairNext) {
            relaxTwoLinks(c[0], c[1]);
            c += 2;
        } else {
            if (c->push) pushPoint(std::size_t(c->a), *ballCentre, reach);
            else relaxLink(*c);
            ++c;
        }
    }
}

void NetNode::limitStretch() {
    for (const Constraint& c : stretchSchedule_) limitLink(c);
}

bool NetNode::settle() {
    const std::size_t n = pos.size();
    double most = 0;
    for (std::size_t j = std::size_t(cols); j < n; ++j) {
        const double dx = pos[j].x - old[j].x, dy = pos[j].y - old[j].y;
        most = std::max(most, dx * dx + dy * dy);
    }
    if (std::sqrt(most) >= settleThreshold) return false;
    // Stop dead instead of creeping.
    for (std::size_t j = std::size_t(cols); j < n; ++j) old[j] = pos[j];
    return true;
}

void NetNode::enforceOrder() {
    // Rows: each point at least |gapX| beyond its left neighbour, as already corrected.
    for (int r = 1; r < rows; ++r) {
        for (int c = 1; c < cols; ++c) {
            const std::size_t i = std::size_t(r * cols + c);
            const double g = gapX[i];
            if (std::abs(g) <= minLength) continue;
            const double target = pos[i - 1].x + g;
            if ((g > 0 && pos[i].x < target) || (g < 0 && pos[i].x > target)) {
                const double shift = target - pos[i].x;
                pos[i].x += shift;
                old[i].x += shift;
            }
        }
    }
    // Columns: each point at least |gapY| below the point above it.
    const std::size_t stride = std::size_t(cols);
    for (int c = 0; c < cols; ++c) {
        for (int r = 1; r < rows; ++r) {
            const std::size_t i = std::size_t(r * cols + c);
            const double g = gapY[i];
            if (std::abs(g) <= minLength) continue;
            const double target = pos[i - stride].y + g;
            if ((g > 0 && pos[i].y < target) || (g < 0 && pos[i].y > target)) {
                const double shift = target - pos[i].y;
                pos[i].y += shift;
                old[i].y += shift;
            }
        }
    }
}

Point NetNode::snapped(Point p) const {
    if (!(pixel > 0)) return p;
    // std::round takes halves away from zero, as the art's pixel grid expects.
    return {std::round(p.x / pixel) * pixel, std::round(p.y / pixel) * pixel};
}

void NetNode::redraw() {
    const std::size_t layers = strandNodes.size();
    for (const auto& layer : strandNodes) layer->path.clear();
    combined_.clear();

    // Strands go to the strand layers in rotation; every strand is also one open subpath of
    // the whole-net path that the shadow, highlight and glow stroke.
    for (std::size_t k = 0; k < weave.size(); ++k) {
        platform::Path& target = strandNodes[k % layers]->path;
        const std::vector<int>& strand = weave[k];
        const Point first = snapped(pos[std::size_t(strand.front())]);
        target.moveTo(first);
        combined_.moveTo(first);
        for (std::size_t m = 1; m < strand.size(); ++m) {
            const Point p = snapped(pos[std::size_t(strand[m])]);
            target.lineTo(p);
            combined_.lineTo(p);
        }
    }

    if (!style.dash.empty()) {
        for (const auto& layer : strandNodes) layer->path = layer->path.dashed(style.dash);
        combined_ = combined_.dashed(style.dash);
    }
    if (style.shadow) underside->path = combined_;
    if (style.highlight) highlight->path = combined_;
    if (style.glow) halo->path = combined_;
}

}  // namespace swishy
