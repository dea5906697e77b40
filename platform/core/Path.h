// SPDX-License-Identifier: MIT
// A vector path of move, line and cubic-curve elements with open subpaths, plus the shapes the
// program draws (circle, rounded rectangle) and a dashed copy. Pure data: the renderer turns it
// into pixels.
#pragma once

#include <vector>

#include "platform/core/Geometry.h"

namespace platform {

class Path {
public:
    enum class Kind { Move, Line, Cubic, Close };
    struct Element {
        Kind kind;
        Point p;   // end point (unused for Close)
        Point c1;  // control points, Cubic only
        Point c2;
    };

    void moveTo(Point p);
    void lineTo(Point p);
    void curveTo(Point c1, Point c2, Point end);
    void closeSubpath();

    // A closed circle built from four cubic arcs, starting at (center.x + r, center.y).
    void addCircle(Point center, double radius);
    // A closed rectangle with circular corners; the radius is clamped to half the shorter side.
    void addRoundedRect(const Rect& rect, double cornerRadius);

    static Path circle(Point center, double radius);
    static Path roundedRect(const Rect& rect, double cornerRadius);

    // A copy cut into dashes: `pattern` alternates drawn and skipped lengths, starting `phase`
    // into the pattern. The pattern starts afresh at the beginning of each subpath. Curves are
    // flattened first. An empty pattern, or one whose lengths are not all positive, returns an
    // undashed copy.
    Path dashed(const std::vector<double>& pattern, double phase = 0) const;

    // Smallest rectangle containing every point and control point (a conservative bound).
    Rect bounds() const;

    bool isEmpty() const { return elements_.empty(); }
    const std::vector<Element>& elements() const { return elements_; }
    void clear() { elements_.clear(); }
    void reserve(std::size_t n) { elements_.reserve(n); }

    bool operator==(const Path& o) const;

private:
    std::vector<Element> elements_;
};

}  // namespace platform
