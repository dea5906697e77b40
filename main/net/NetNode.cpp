#include "main/net/NetNode.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>
#include <tuple>

#if defined(__SSE2__)
#include <immintrin.h>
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
// Squared lengths below clearlyBelow(bound) are below the bound, above clearlyAbove(bound) above it.
constexpr double clearlyBelow(double bound) { return bound * bound * (1 - kScreen); }
constexpr double clearlyAbove(double bound) { return bound * bound * (1 + kScreen); }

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

// Orders a sequence of operations by dependency level: each comes after every earlier one that
// moves one of its points. Those of the same level move disjoint points, so they may run in any
// order: links first, then ball pushes, then stretch limits. Each gets its level.
template <typename C>
std::vector<C> byLevel(const std::vector<C>& sequence, std::size_t pointCount) {
    std::vector<int> lastLevel(pointCount, 0);
    struct Key {
        int level;
        int kind;
        std::size_t position;  // in the sequence
        bool operator<(const Key& o) const {
            return std::tie(level, kind, position) < std::tie(o.level, o.kind, o.position);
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
        keyed.push_back({level, int(c.kind), k});
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<C> ordered;
    ordered.reserve(sequence.size());
    for (const Key& k : keyed) {
        ordered.push_back(sequence[k.position]);
        ordered.back().level = k.level;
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

    // The inner loops run prepared schedules, whole sequences of passes in dependency order.
    std::vector<Constraint> relaxPass, pushPass, stretchPass;  // one pass each, in link and point order
    for (const Link& l : links) {
        const bool freeA = !isPinned(l.a), freeB = !isPinned(l.b);
        if (!freeA && !freeB) continue;
        const double split = freeA && freeB ? 0.5 : 1.0;
        relaxPass.push_back({.kind = Kind::link, .a = l.a, .b = l.b, .length = l.rest, .share = l.stiffness * split,
                             .moveA = freeA, .moveB = freeB});
        // The shear diagonals may stretch freely.
        if (l.stiffness >= 1)
            stretchPass.push_back({.kind = Kind::limit, .a = l.a, .b = l.b, .length = l.rest * maxStretch,
                                   .share = split, .moveA = freeA, .moveB = freeB});
    }
    for (int j = cols; j < int(pos.size()); ++j)
        pushPass.push_back({.kind = Kind::push, .a = j, .b = j, .moveA = true, .moveB = false});
    std::vector<Constraint> relaxSteps, relaxStepsWithBall, stretchSteps;
    for (int pass = 0; pass < iterations; ++pass) {
        relaxSteps.insert(relaxSteps.end(), relaxPass.begin(), relaxPass.end());
        relaxStepsWithBall.insert(relaxStepsWithBall.end(), relaxPass.begin(), relaxPass.end());
        relaxStepsWithBall.insert(relaxStepsWithBall.end(), pushPass.begin(), pushPass.end());
    }
    for (int pass = 0; pass < stretchPasses; ++pass)
        stretchSteps.insert(stretchSteps.end(), stretchPass.begin(), stretchPass.end());
    const auto then = [](std::vector<Constraint> first, const std::vector<Constraint>& second) {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };
    relaxSchedule_ = prepare(relaxSteps, pos.size());
    relaxScheduleWithBall_ = prepare(relaxStepsWithBall, pos.size());
    stretchSchedule_ = prepare(stretchSteps, pos.size());
    stepSchedule_ = prepare(then(relaxSteps, stretchSteps), pos.size());
    stepScheduleWithBall_ = prepare(then(relaxStepsWithBall, stretchSteps), pos.size());
    // The points, the sink, and two still points a unit apart.
    work_.assign(pos.size() + 3, Point{});
    work_.back() = {1, 0};
    nearBall_.assign(pos.size(), 0);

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

NetNode::Schedule NetNode::prepare(const std::vector<Constraint>& sequence, std::size_t pointCount) {
    assert(pointCount + 3 <= std::size_t(UINT32_MAX) / sizeof(Point) && "Byte offsets into the points fit 32 bits");
    const auto offset = [](int index) { return std::uint32_t(std::size_t(index) * sizeof(Point)); };
    const std::uint32_t sink = offset(int(pointCount)), still = offset(int(pointCount) + 1);
    const std::uint32_t stillToo = offset(int(pointCount) + 2);
    const std::vector<Constraint> ordered = byLevel(sequence, pointCount);
    Schedule schedule;
    Kind last = Kind::limit;
    for (std::size_t i = 0; i < ordered.size();) {
        const Constraint& c = ordered[i];
        if (schedule.stages.empty() || c.kind < last) schedule.stages.push_back({});
        last = c.kind;
        Stage& stage = schedule.stages.back();
        if (c.kind == Kind::push) {
            schedule.pushes.push_back(offset(c.a));
            ++stage.pushes;
            ++i;
        } else if (c.kind == Kind::limit) {
            schedule.limits.push_back({.a = offset(c.a), .b = offset(c.b), .length = c.length, .share = c.share,
                                       .clearlyWithin = clearlyBelow(c.length), .moveA = c.moveA, .moveB = c.moveB});
            ++stage.limits;
            ++i;
        } else {
            // Up to four links of one level: they move disjoint points.
            LinkQuad quad{.a = {still, still, still, still}, .b = {stillToo, stillToo, stillToo, stillToo},
                          .toA = {sink, sink, sink, sink}, .toB = {sink, sink, sink, sink}, .length = {1, 1, 1, 1}};
            for (int lane = 0; lane < 4 && i < ordered.size() && ordered[i].kind == Kind::link &&
                               ordered[i].level == c.level;
                 ++lane, ++i) {
                const Constraint& l = ordered[i];
                quad.a[lane] = offset(l.a);
                quad.b[lane] = offset(l.b);
                quad.toA[lane] = l.moveA ? offset(l.a) : sink;
                quad.toB[lane] = l.moveB ? offset(l.b) : sink;
                quad.length[lane] = l.length;
                quad.share[lane] = l.share;
            }
            schedule.links.push_back(quad);
            ++stage.links;
        }
    }
    return schedule;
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
    // The relaxation and the stretch limits in one schedule, exactly relax() then limitStretch().
    run(ballCentre ? stepScheduleWithBall_ : stepSchedule_, ballCentre, ballRadius);
    // While the ball is near, the net never freezes.
    if (!ballCentre) settle();
}

void NetNode::integrate() {
    const double drop = gravity * fixedStep * fixedStep;
    const std::size_t n = pos.size();
#if defined(__SSE2__)
    // A point's x and y side by side, with the same operations as the plain loop below.
    const __m128d keep = _mm_set1_pd(damping);
    const __m128d fall = _mm_set_pd(drop, -0.0);  // x + -0.0 is x, for every x
    for (std::size_t j = std::size_t(cols); j < n; ++j) {
        const __m128d p = _mm_loadu_pd(&pos[j].x);
        __m128d v = _mm_mul_pd(_mm_sub_pd(p, _mm_loadu_pd(&old[j].x)), keep);
        const __m128d q = _mm_mul_pd(v, v);
        const double squared = _mm_cvtsd_f64(_mm_add_sd(q, _mm_unpackhi_pd(q, q)));
        if (!(squared < clearlyBelow(maxTravel)) && std::sqrt(squared) > maxTravel)
            v = _mm_mul_pd(v, _mm_set1_pd(maxTravel / std::sqrt(squared)));
        _mm_storeu_pd(&old[j].x, p);
        _mm_storeu_pd(&pos[j].x, _mm_add_pd(p, _mm_add_pd(v, fall)));
    }
#else
    for (std::size_t j = std::size_t(cols); j < n; ++j) {
        double vx = (pos[j].x - old[j].x) * damping;
        double vy = (pos[j].y - old[j].y) * damping;
        if (!(vx * vx + vy * vy < clearlyBelow(maxTravel)) && length(vx, vy) > maxTravel) {
            const double scale = maxTravel / length(vx, vy);
            vx *= scale;
            vy *= scale;
        }
        old[j] = pos[j];
        pos[j].x += vx;
        pos[j].y += vy + drop;
    }
#endif
}

namespace {

static_assert(sizeof(Point) == 2 * sizeof(double), "a point loads as one pair of doubles");

double* at(char* base, std::uint32_t offset) { return reinterpret_cast<double*>(base + offset); }

// The kernels. Each link, push and limit takes the same operations, in the same order, as the
// plain code for one at a time (limitOne, and relaxOne and pushOne without SSE2); several only
// run side by side, so the results are identical bit for bit.

// A stretch limit: behind a screen, since a link is rarely at its limit.
template <typename Limit>
inline void limitOne(char* points, char* olds, const Limit& c) {
    Point& a = *reinterpret_cast<Point*>(points + c.a);
    Point& b = *reinterpret_cast<Point*>(points + c.b);
    const double dx = b.x - a.x, dy = b.y - a.y;
    if (dx * dx + dy * dy < c.clearlyWithin) return;
    const double len = length(dx, dy);
    if (len > c.length && len > NetNode::minLength) {
        // Each correction brings the link to exactly its limit and adds no velocity.
        const double k = (len - c.length) / len * c.share;
        const platform::Vector v{dx * k, dy * k};
        if (c.moveA) {
            a += v;
            *reinterpret_cast<Point*>(olds + c.a) += v;
        }
        if (c.moveB) {
            b -= v;
            *reinterpret_cast<Point*>(olds + c.b) -= v;
        }
    }
}

#if defined(__SSE2__)
// Two links: each end that moves goes along the link by its share of the length error.
inline void relaxTwo(char* points, const std::uint32_t* a, const std::uint32_t* b, const std::uint32_t* toA,
                     const std::uint32_t* toB, const double* length, const double* share) {
    const __m128d a0 = _mm_loadu_pd(at(points, a[0])), b0 = _mm_loadu_pd(at(points, b[0]));
    const __m128d a1 = _mm_loadu_pd(at(points, a[1])), b1 = _mm_loadu_pd(at(points, b[1]));
    const __m128d d0 = _mm_sub_pd(b0, a0), d1 = _mm_sub_pd(b1, a1);
    const __m128d q0 = _mm_mul_pd(d0, d0), q1 = _mm_mul_pd(d1, d1);
    const __m128d squared = _mm_add_pd(_mm_unpacklo_pd(q0, q1), _mm_unpackhi_pd(q0, q1));
    // max(minLength, len) takes len when either is NaN, as std::max(len, minLength) does.
    const __m128d len = _mm_max_pd(_mm_set1_pd(NetNode::minLength), _mm_sqrt_pd(squared));
    const __m128d error = _mm_div_pd(_mm_sub_pd(len, _mm_loadu_pd(length)), len);
    const __m128d k = _mm_mul_pd(_mm_loadu_pd(share), error);
    const __m128d v0 = _mm_mul_pd(d0, _mm_unpacklo_pd(k, k)), v1 = _mm_mul_pd(d1, _mm_unpackhi_pd(k, k));
    _mm_storeu_pd(at(points, toA[0]), _mm_add_pd(a0, v0));
    _mm_storeu_pd(at(points, toB[0]), _mm_sub_pd(b0, v0));
    _mm_storeu_pd(at(points, toA[1]), _mm_add_pd(a1, v1));
    _mm_storeu_pd(at(points, toB[1]), _mm_sub_pd(b1, v1));
}

// Where the mask is all ones `yes`, elsewhere `no`, bit for bit.
inline __m128d choose(__m128d mask, __m128d yes, __m128d no) {
    return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
}

// A ball push: the point onto the ball's rim, with its old position alongside, where it is
// inside (and not at the centre). Near the ball it is worked out in full and kept or not
// without a branch: whether the ball catches the point is hard to foretell, and a guess that
// goes wrong costs more than the push. Elsewhere a screen skips it.
inline void pushOne(char* points, char* olds, std::uint32_t offset, __m128d centre, __m128d reach,
                    double clearlyOutside, bool near) {
    const __m128d p = _mm_loadu_pd(at(points, offset));
    const __m128d v = _mm_sub_pd(p, centre);
    const __m128d q = _mm_mul_pd(v, v);
    // The squared distance in both halves (x² + y² and y² + x² are the same sum), so that the
    // factor comes out in both and needs no shuffle on the way to the point.
    const __m128d squared = _mm_add_pd(q, _mm_shuffle_pd(q, q, 1));
    // A NaN distance or reach moves no point either.
    if (!near && !(_mm_cvtsd_f64(squared) <= clearlyOutside)) return;
    const __m128d o = _mm_loadu_pd(at(olds, offset));
    const __m128d d = _mm_sqrt_pd(squared);
    const __m128d inside = _mm_and_pd(_mm_cmplt_pd(d, reach), _mm_cmpgt_pd(d, _mm_set1_pd(NetNode::minLength)));
    const __m128d w = _mm_mul_pd(v, _mm_div_pd(_mm_sub_pd(reach, d), d));
    _mm_storeu_pd(at(points, offset), choose(inside, _mm_add_pd(p, w), p));
    _mm_storeu_pd(at(olds, offset), choose(inside, _mm_add_pd(o, w), o));
}
#else
inline void relaxOne(char* points, std::uint32_t a, std::uint32_t b, std::uint32_t toA, std::uint32_t toB,
                     double length, double share) {
    const Point pa = *reinterpret_cast<const Point*>(points + a);
    const Point pb = *reinterpret_cast<const Point*>(points + b);
    const double dx = pb.x - pa.x, dy = pb.y - pa.y;
    const double len = std::max(std::sqrt(dx * dx + dy * dy), NetNode::minLength);
    const double k = share * ((len - length) / len);
    const double cx = dx * k, cy = dy * k;
    *reinterpret_cast<Point*>(points + toA) = {pa.x + cx, pa.y + cy};
    *reinterpret_cast<Point*>(points + toB) = {pb.x - cx, pb.y - cy};
}

inline void pushOne(char* points, char* olds, std::uint32_t offset, Point centre, double reach) {
    Point& p = *reinterpret_cast<Point*>(points + offset);
    const double vx = p.x - centre.x, vy = p.y - centre.y;
    const double d = std::sqrt(vx * vx + vy * vy);
    if (d < reach && d > NetNode::minLength) {
        const double k = (reach - d) / d;
        const platform::Vector push{vx * k, vy * k};
        p += push;
        *reinterpret_cast<Point*>(olds + offset) += push;
    }
}
#endif

}  // namespace

void NetNode::relax(std::optional<Point> ballCentre, double ballRadius) {
    run(ballCentre ? relaxScheduleWithBall_ : relaxSchedule_, ballCentre, ballRadius);
}

void NetNode::limitStretch() { run(stretchSchedule_, std::nullopt, 0); }

void NetNode::run(const Schedule& schedule, std::optional<Point> ballCentre, double ballRadius) {
    assert(work_.size() == pos.size() + 3 && "The net's points are fixed at construction: do not resize pos");
    const Point centre = ballCentre.value_or(Point{});
    const double reach = ballRadius + std::max(2.0, pixel) * 0.5;
    std::copy(pos.begin(), pos.end(), work_.begin());
    if (ballCentre) {
        const double nearby = clearlyAbove(reach + nearMargin);
        for (std::size_t j = 0; j < pos.size(); ++j) {
            const double vx = pos[j].x - centre.x, vy = pos[j].y - centre.y;
            nearBall_[j] = vx * vx + vy * vy <= nearby;
        }
    }
#if defined(__SSE2__) && defined(__GNUC__)
    static const bool avx = (__builtin_cpu_init(), __builtin_cpu_supports("avx"));
    if (avx) runWithAvx(schedule, centre, reach);
    else runPlain(schedule, centre, reach);
#else
    runPlain(schedule, centre, reach);
#endif
    std::copy(work_.begin(), work_.begin() + std::ptrdiff_t(pos.size()), pos.begin());
}

void NetNode::runPlain(const Schedule& schedule, Point centre, double reach) {
    char* const points = reinterpret_cast<char*>(work_.data());
    char* const olds = reinterpret_cast<char*>(old.data());
    const LinkQuad* link = schedule.links.data();
    const std::uint32_t* push = schedule.pushes.data();
    const Limit* limit = schedule.limits.data();
#if defined(__SSE2__)
    const __m128d middle = _mm_set_pd(centre.y, centre.x), radius = _mm_set1_pd(reach);
    const double clearlyOutside = clearlyAbove(reach);
#endif
    for (const Stage& stage : schedule.stages) {
        for (const LinkQuad* const end = link + stage.links; link != end; ++link) {
#if defined(__SSE2__)
            relaxTwo(points, link->a, link->b, link->toA, link->toB, link->length, link->share);
            relaxTwo(points, link->a + 2, link->b + 2, link->toA + 2, link->toB + 2, link->length + 2,
                     link->share + 2);
#else
            for (int lane = 0; lane < 4; ++lane)
                relaxOne(points, link->a[lane], link->b[lane], link->toA[lane], link->toB[lane], link->length[lane],
                         link->share[lane]);
#endif
        }
        for (const std::uint32_t* const end = push + stage.pushes; push != end; ++push) {
#if defined(__SSE2__)
            pushOne(points, olds, *push, middle, radius, clearlyOutside, nearBall_[*push / sizeof(Point)] != 0);
#else
            pushOne(points, olds, *push, centre, reach);
#endif
        }
        for (const Limit* const end = limit + stage.limits; limit != end; ++limit) limitOne(points, olds, *limit);
    }
}

#if defined(__SSE2__) && defined(__GNUC__)
namespace {

// Two points, one in each half of a register.
__attribute__((target("avx"))) inline __m256d load(char* base, std::uint32_t low, std::uint32_t high) {
    return _mm256_loadu2_m128d(at(base, high), at(base, low));
}

__attribute__((target("avx"))) inline void store(char* base, std::uint32_t low, std::uint32_t high, __m256d v) {
    _mm256_storeu2_m128d(at(base, high), at(base, low), v);
}

}  // namespace

// The same with the four links of a quad at once: one square root and one division for four,
// where the processor's divider is what the relaxation waits for most.
__attribute__((target("avx"))) void NetNode::runWithAvx(const Schedule& schedule, Point centre, double reach) {
    char* const points = reinterpret_cast<char*>(work_.data());
    char* const olds = reinterpret_cast<char*>(old.data());
    const __m128d middle = _mm_set_pd(centre.y, centre.x), radius = _mm_set1_pd(reach);
    const double clearlyOutside = clearlyAbove(reach);
    const __m256d shortest = _mm256_set1_pd(minLength), clearlyLonger = _mm256_set1_pd(clearlyAbove(minLength));
    const LinkQuad* link = schedule.links.data();
    const std::uint32_t* push = schedule.pushes.data();
    const Limit* limit = schedule.limits.data();
    for (const Stage& stage : schedule.stages) {
        for (const LinkQuad* const end = link + stage.links; link != end; ++link) {
            // Lanes 0 and 2 in one register, 1 and 3 in the other, so that the squared lengths,
            // rest lengths and shares line up in the order 0, 1, 2, 3.
            const LinkQuad& c = *link;
            const __m256d a02 = load(points, c.a[0], c.a[2]), b02 = load(points, c.b[0], c.b[2]);
            const __m256d a13 = load(points, c.a[1], c.a[3]), b13 = load(points, c.b[1], c.b[3]);
            const __m256d d02 = _mm256_sub_pd(b02, a02), d13 = _mm256_sub_pd(b13, a13);
            const __m256d q02 = _mm256_mul_pd(d02, d02), q13 = _mm256_mul_pd(d13, d13);
            const __m256d squared = _mm256_add_pd(_mm256_unpacklo_pd(q02, q13), _mm256_unpackhi_pd(q02, q13));
            __m256d len = _mm256_sqrt_pd(squared);
            // Lengths clearly above minLength need no max, the usual case: the branch is
            // foreseen, and the max would wait for the root.
            if (__builtin_expect(_mm256_movemask_pd(_mm256_cmp_pd(squared, clearlyLonger, _CMP_GT_OQ)) != 0xF, 0))
                len = _mm256_max_pd(shortest, len);
            const __m256d error = _mm256_div_pd(_mm256_sub_pd(len, _mm256_loadu_pd(c.length)), len);
            const __m256d k = _mm256_mul_pd(_mm256_loadu_pd(c.share), error);
            const __m256d v02 = _mm256_mul_pd(d02, _mm256_unpacklo_pd(k, k));
            const __m256d v13 = _mm256_mul_pd(d13, _mm256_unpackhi_pd(k, k));
            store(points, c.toA[0], c.toA[2], _mm256_add_pd(a02, v02));
            store(points, c.toB[0], c.toB[2], _mm256_sub_pd(b02, v02));
            store(points, c.toA[1], c.toA[3], _mm256_add_pd(a13, v13));
            store(points, c.toB[1], c.toB[3], _mm256_sub_pd(b13, v13));
        }
        for (const std::uint32_t* const end = push + stage.pushes; push != end; ++push)
            pushOne(points, olds, *push, middle, radius, clearlyOutside, nearBall_[*push / sizeof(Point)] != 0);
        for (const Limit* const end = limit + stage.limits; limit != end; ++limit) limitOne(points, olds, *limit);
    }
}
#else
void NetNode::runWithAvx(const Schedule& schedule, Point centre, double reach) { runPlain(schedule, centre, reach); }
#endif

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
