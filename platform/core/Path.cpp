#include "platform/core/Path.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

namespace {

// Control-point distance for a quarter circle drawn as one cubic curve.
constexpr double kKappa = 0.5522847498307936;

Point lerp(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

Point cubicAt(Point p0, Point c1, Point c2, Point p1, double t) {
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p0.x + b * c1.x + c * c2.x + d * p1.x, a * p0.y + b * c1.y + c * c2.y + d * p1.y};
}

// Dashing state for one subpath: walks polyline segments and emits the drawn parts.
class Dasher {
public:
    Dasher(const std::vector<double>& pattern, double phase, Path& out) : pattern_(pattern), out_(out) {
        total_ = 0;
        for (double v : pattern_) total_ += v;
        startPhase_ = std::fmod(phase, total_);
        if (startPhase_ < 0) startPhase_ += total_;
    }

    void beginSubpath(Point p) {
        // The pattern restarts at the start of every subpath.
        index_ = 0;
        left_ = pattern_[0];
        double skip = startPhase_;
        while (skip > 0) {
            if (skip >= left_) {
                skip -= left_;
                index_ = (index_ + 1) % pattern_.size();
                left_ = pattern_[index_];
            } else {
                left_ -= skip;
                skip = 0;
            }
        }
        cur_ = p;
        penDown_ = false;
        if (drawing()) startDash(p);
    }

    void segmentTo(Point p) {
        double segLen = distance(cur_, p);
        Point from = cur_;
        double done = 0;
        if (segLen == 0) {
            // Zero-length segments stay in the path where the pen is down.
            if (drawing()) out_.lineTo(p);
            cur_ = p;
            return;
        }
        while (segLen - done > left_) {
            done += left_;
            const Point q = lerp(from, p, done / segLen);
            if (drawing()) out_.lineTo(q);
            index_ = (index_ + 1) % pattern_.size();
            left_ = pattern_[index_];
            penDown_ = false;
            if (drawing()) startDash(q);
        }
        left_ -= segLen - done;
        if (drawing()) out_.lineTo(p);
        cur_ = p;
    }

private:
    bool drawing() const { return index_ % 2 == 0; }
    void startDash(Point p) {
        out_.moveTo(p);
        penDown_ = true;
    }

    const std::vector<double>& pattern_;
    Path& out_;
    double total_ = 0;
    double startPhase_ = 0;
    std::size_t index_ = 0;
    double left_ = 0;
    Point cur_;
    bool penDown_ = false;
};

}  // namespace

void Path::moveTo(Point p) { elements_.push_back({Kind::Move, p, {}, {}}); }

void Path::lineTo(Point p) {
    if (elements_.empty()) {
        moveTo(p);
        return;
    }
    elements_.push_back({Kind::Line, p, {}, {}});
}

void Path::curveTo(Point c1, Point c2, Point end) {
    if (elements_.empty()) moveTo(c1);
    elements_.push_back({Kind::Cubic, end, c1, c2});
}

void Path::closeSubpath() {
    if (!elements_.empty()) elements_.push_back({Kind::Close, {}, {}, {}});
}

void Path::addCircle(Point c, double r) {
    const double k = kKappa * r;
    moveTo({c.x + r, c.y});
    curveTo({c.x + r, c.y + k}, {c.x + k, c.y + r}, {c.x, c.y + r});
    curveTo({c.x - k, c.y + r}, {c.x - r, c.y + k}, {c.x - r, c.y});
    curveTo({c.x - r, c.y - k}, {c.x - k, c.y - r}, {c.x, c.y - r});
    curveTo({c.x + k, c.y - r}, {c.x + r, c.y - k}, {c.x + r, c.y});
    closeSubpath();
}

void Path::addRoundedRect(const Rect& rect, double radius) {
    const Rect r = rect.standardized();
    const double rad = std::clamp(radius, 0.0, std::min(r.width(), r.height()) * 0.5);
    const double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    if (rad <= 0) {
        moveTo({x0, y0});
        lineTo({x1, y0});
        lineTo({x1, y1});
        lineTo({x0, y1});
        closeSubpath();
        return;
    }
    const double k = kKappa * rad;
    moveTo({x0 + rad, y0});
    lineTo({x1 - rad, y0});
    curveTo({x1 - rad + k, y0}, {x1, y0 + rad - k}, {x1, y0 + rad});
    lineTo({x1, y1 - rad});
    curveTo({x1, y1 - rad + k}, {x1 - rad + k, y1}, {x1 - rad, y1});
    lineTo({x0 + rad, y1});
    curveTo({x0 + rad - k, y1}, {x0, y1 - rad + k}, {x0, y1 - rad});
    lineTo({x0, y0 + rad});
    curveTo({x0, y0 + rad - k}, {x0 + rad - k, y0}, {x0 + rad, y0});
    closeSubpath();
}

Path Path::circle(Point center, double radius) {
    Path p;
    p.addCircle(center, radius);
    return p;
}

Path Path::roundedRect(const Rect& rect, double cornerRadius) {
    Path p;
    p.addRoundedRect(rect, cornerRadius);
    return p;
}

Path Path::dashed(const std::vector<double>& pattern, double phase) const {
    bool valid = !pattern.empty();
    for (double v : pattern) valid = valid && v > 0 && std::isfinite(v);
    if (!valid) return *this;

    Path out;
    Dasher dasher(pattern, phase, out);
    Point current, subpathStart;
    bool open = false;
    for (const Element& e : elements_) {
        switch (e.kind) {
        case Kind::Move:
            current = subpathStart = e.p;
            dasher.beginSubpath(e.p);
            open = true;
            break;
        case Kind::Line:
            dasher.segmentTo(e.p);
            current = e.p;
            break;
        case Kind::Cubic: {
            constexpr int kSteps = 16;
            for (int i = 1; i <= kSteps; ++i) dasher.segmentTo(cubicAt(current, e.c1, e.c2, e.p, double(i) / kSteps));
            current = e.p;
            break;
        }
        case Kind::Close:
            if (open) dasher.segmentTo(subpathStart);
            current = subpathStart;
            break;
        }
    }
    return out;
}

Rect Path::bounds() const {
    if (elements_.empty()) return {};
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
    double x1 = -x0, y1 = -x0;
    auto add = [&](Point p) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    };
    for (const Element& e : elements_) {
        if (e.kind == Kind::Close) continue;
        add(e.p);
        if (e.kind == Kind::Cubic) {
            add(e.c1);
            add(e.c2);
        }
    }
    if (x0 > x1) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

bool Path::operator==(const Path& o) const {
    if (elements_.size() != o.elements_.size()) return false;
    for (std::size_t i = 0; i < elements_.size(); ++i) {
        const Element& a = elements_[i];
        const Element& b = o.elements_[i];
        if (a.kind != b.kind || !(a.p == b.p)) return false;
        if (a.kind == Kind::Cubic && (!(a.c1 == b.c1) || !(a.c2 == b.c2))) return false;
    }
    return true;
}

}  // namespace platform
