// SPDX-License-Identifier: MIT
// Plain 2D value types in scene points: Point, Vector, Size, Rect.
// No dependencies beyond the standard library; every layer of the program speaks these.
#pragma once

#include <algorithm>
#include <cmath>

namespace platform {

struct Vector {
    double dx = 0;
    double dy = 0;

    constexpr Vector operator+(Vector o) const { return {dx + o.dx, dy + o.dy}; }
    constexpr Vector operator-(Vector o) const { return {dx - o.dx, dy - o.dy}; }
    constexpr Vector operator-() const { return {-dx, -dy}; }
    constexpr Vector operator*(double s) const { return {dx * s, dy * s}; }
    constexpr Vector operator/(double s) const { return {dx / s, dy / s}; }
    Vector& operator+=(Vector o) { dx += o.dx; dy += o.dy; return *this; }
    Vector& operator-=(Vector o) { dx -= o.dx; dy -= o.dy; return *this; }
    double length() const { return std::hypot(dx, dy); }
    constexpr bool operator==(const Vector&) const = default;
};

struct Point {
    double x = 0;
    double y = 0;

    constexpr Point operator+(Vector v) const { return {x + v.dx, y + v.dy}; }
    constexpr Point operator-(Vector v) const { return {x - v.dx, y - v.dy}; }
    constexpr Vector operator-(Point o) const { return {x - o.x, y - o.y}; }
    Point& operator+=(Vector v) { x += v.dx; y += v.dy; return *this; }
    Point& operator-=(Vector v) { x -= v.dx; y -= v.dy; return *this; }
    constexpr bool operator==(const Point&) const = default;
};

inline double distance(Point a, Point b) { return (b - a).length(); }

struct Size {
    double width = 0;
    double height = 0;
    constexpr bool operator==(const Size&) const = default;
};

// A rectangle given by its origin and size. The size may be negative; the accessors are
// standardised (minX is always the smaller edge, width() is never negative), so a rectangle
// mirrored by negating its width still answers correctly.
struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}
    constexpr Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}

    double minX() const { return std::min(origin.x, origin.x + size.width); }
    double maxX() const { return std::max(origin.x, origin.x + size.width); }
    double minY() const { return std::min(origin.y, origin.y + size.height); }
    double maxY() const { return std::max(origin.y, origin.y + size.height); }
    double midX() const { return origin.x + size.width * 0.5; }
    double midY() const { return origin.y + size.height * 0.5; }
    double width() const { return std::abs(size.width); }
    double height() const { return std::abs(size.height); }
    Point center() const { return {midX(), midY()}; }
    bool isEmpty() const { return size.width == 0 || size.height == 0; }

    // The same rectangle with a non-negative width and height.
    Rect standardized() const { return {minX(), minY(), width(), height()}; }

    // A point on the minimum x or y edge is inside, one on the maximum edge is outside.
    bool contains(Point p) const {
        return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
    bool intersects(const Rect& o) const {
        return minX() < o.maxX() && o.minX() < maxX() && minY() < o.maxY() && o.minY() < maxY();
    }

    // Smallest rectangle containing both.
    Rect united(const Rect& o) const {
        const double x0 = std::min(minX(), o.minX());
        const double y0 = std::min(minY(), o.minY());
        return {x0, y0, std::max(maxX(), o.maxX()) - x0, std::max(maxY(), o.maxY()) - y0};
    }

    // Shrinks by dx on the left and right and dy at the bottom and top; negative values grow it.
    Rect insetBy(double dx, double dy) const {
        return {minX() + dx, minY() + dy, width() - 2 * dx, height() - 2 * dy};
    }

    Rect offsetBy(Vector v) const { return {origin + v, size}; }

    constexpr bool operator==(const Rect&) const = default;
};

}  // namespace platform
