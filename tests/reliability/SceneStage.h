// SPDX-License-Identifier: MIT
// The real game scene, headless, on the stage the replay mode uses: a HoopScene in a plain view,
// frames exactly 1/60 s apart on a virtual clock, the pointer-tracking tick before each frame,
// the menu's scene commands. Unlike the replay binary it keeps the scene in reach, so
// the soak and tunnelling suites can look at every body, node and net point after each frame.
// Textures are the real ones, decoded by Qt and recoloured by the theme palettes.
//
// BallWatcher holds the checks on the ball's path from frame to frame.
#pragma once

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "main/net/NetNode.h"
#include "main/scene/HoopScene.h"
#include "main/scene/PointerTracker.h"
#include "main/scene/SceneCommands.h"
#include "main/sim/TexturedStage.h"
#include "platform/desktop/Services.h"
#include "platform/physics/PhysicsBody.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/scene/LabelNode.h"
#include "platform/scene/View.h"

namespace swishy::reliability {

using platform::Point;
using platform::Rect;
using platform::Size;
using platform::Vector;

// The shared headless stage with the real textures installed (decoded by Qt, recoloured by the
// theme palettes), the scene presented at once.
class Stage : public swishy::TexturedStage {
public:
    // The wall clock starts at a real-looking date, as the system clock would.
    static constexpr double wallEpoch = 1.7e9;

    explicit Stage(Size size = {1920, 1080})
        : TexturedStage(SWISHY_RESOURCES_DIR, Config{.size = size, .wallEpoch = wallEpoch}) {}

    // A pointer tick with a momentary button or key down, as `key ...` runs it.
    void key(bool secondary, bool space, bool alt) { tick(secondary, space, alt); }
    void setPointer(Point p) { pointer = p; }

    // Nodes in the scene, score pops (the "+1" labels, which remove themselves) left out.
    std::size_t nodesWithoutPops() const {
        std::size_t n = scene()->subtreeCount();
        for (const auto& child : scene()->children())
            if (dynamic_cast<const platform::LabelNode*>(child.get())) n -= child->subtreeCount();
        return n;
    }
    int pops() const {
        int n = 0;
        for (const auto& child : scene()->children()) n += dynamic_cast<const platform::LabelNode*>(child.get()) != nullptr;
        return n;
    }
};

// ---- Geometry of what the ball must not pass ---------------------------------------------------

struct Obstacles {
    std::vector<Rect> rects;                          // pole, base, backboard
    std::vector<std::pair<Point, double>> circles;    // the rim's ends
    std::vector<std::pair<Point, Point>> segments;    // the net's sides
};

// The hoop's solid bodies as the physics world has them (the score sensor is not solid).
inline Obstacles hoopObstacles(const HoopScene& scene) {
    Obstacles o;
    for (const HoopScene::HoopBody& b : scene.hoopBodies) {
        const platform::PhysicsBody* body = b.node->physicsBody();
        if (!body || body->collisionBitMask() == 0) continue;
        const Point at = b.node->position();
        switch (body->shape()) {
        case platform::PhysicsBody::Shape::Rectangle: {
            const Size s = body->rectSize();
            o.rects.push_back({at.x - s.width / 2, at.y - s.height / 2, s.width, s.height});
            break;
        }
        case platform::PhysicsBody::Shape::Circle:
            o.circles.emplace_back(at, body->radius());
            break;
        case platform::PhysicsBody::Shape::Edge:
            o.segments.emplace_back(at + (body->edgeFrom() - Point{}), at + (body->edgeTo() - Point{}));
            break;
        }
    }
    return o;
}

inline bool strictlyInside(const Rect& r, Point p) {
    return p.x > r.minX() && p.x < r.maxX() && p.y > r.minY() && p.y < r.maxY();
}

// Whether the segment a-b passes through the open rectangle (Liang-Barsky clipping).
inline bool segmentCrossesRect(Point a, Point b, const Rect& r) {
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - r.minX(), r.maxX() - a.x, a.y - r.minY(), r.maxY() - a.y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] <= 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 >= t1) return false;
    }
    // A chord of positive length inside the rectangle, not one grazing an edge.
    const double inside = (t1 - t0) * std::hypot(dx, dy);
    return inside > 1e-6 && strictlyInside(r, a + Vector{dx * (t0 + t1) / 2, dy * (t0 + t1) / 2});
}

inline double distanceToSegment(Point p, Point a, Point b) {
    const Vector ab = b - a;
    const double len2 = ab.dx * ab.dx + ab.dy * ab.dy;
    double t = len2 > 0 ? ((p.x - a.x) * ab.dx + (p.y - a.y) * ab.dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return platform::distance(p, a + ab * t);
}

inline double distanceToRect(Point p, const Rect& r) {
    const double dx = std::max({r.minX() - p.x, 0.0, p.x - r.maxX()});
    const double dy = std::max({r.minY() - p.y, 0.0, p.y - r.maxY()});
    return std::hypot(dx, dy);
}

inline double cross(Vector a, Vector b) { return a.dx * b.dy - a.dy * b.dx; }

// Whether the segments a-b and c-d cross properly (each has the other's ends strictly on both sides).
inline bool segmentsCross(Point a, Point b, Point c, Point d) {
    const double d1 = cross(b - a, c - a), d2 = cross(b - a, d - a);
    const double d3 = cross(d - c, a - c), d4 = cross(d - c, b - c);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// ---- The ball's path ----------------------------------------------------------------------

// Follows the ball from frame to frame. Between two frames the ball moves at most about 45
// points (2600 points/s plus gravity), less than twice its radius, so a ball that stays outside
// every solid on its own path never has the straight line between two frame positions cross the
// inside of a solid: a line that does marks a ball that went through it.
class BallWatcher {
public:
    // Box2D keeps this much (its polygon radius, 0.01 m) around edges and polygons.
    static constexpr double skin = 1.5;
    static constexpr double lostMargin = 200;

    struct Figures {
        long long frames = 0;
        long long respawns = 0;            // lost balls put back by the frame update
        long long escapesOverTop = 0;      // flung over the top end of a wall, then lost
        long long squeezedOut = 0;         // pushed through a wall or the floor by a hoop moved onto it
        long long insideSolid = 0;         // frames with the centre inside a hoop solid
        double deepestFloor = std::numeric_limits<double>::infinity();  // lowest (centre y - radius), clear of the hoop
        double deepestHoop = std::numeric_limits<double>::infinity();   // least (distance - radius)
        double fastest = 0;                // points per frame
    };

    // Starts over from wherever the ball is now (after a rebuild, a reset or a set position).
    void restart() { havePrevious_ = false; }

    // Checks one frame; returns what went wrong, or an empty string. `hoopMoved`: the hoop's
    // bodies moved or were rebuilt since the last frame, so hoop checks wait for the next one.
    // `strictSolids`: a centre inside a hoop solid is a failure (not only a pass through one).
    std::string frame(const HoopScene& scene, bool hoopMoved, bool strictSolids) {
        if (!scene.ball) return "the scene has no ball";
        const Point p = scene.ball->position();
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return "the ball's position is not finite";
        ++figures.frames;
        const double w = scene.size().width, h = scene.size().height;
        const double r = HoopScene::ballRadius;
        const Obstacles o = hoopObstacles(scene);

        if (!havePrevious_ || ball_.expired() || ball_.lock() != scene.ball) {
            start(scene, p);
            return {};
        }
        const Point q = previous_;
        if (q.x < -lostMargin || q.x > w + lostMargin || q.y < -lostMargin) {
            // Lost last frame, put back by the frame update now.
            ++figures.respawns;
            start(scene, p);
            return {};
        }
        figures.fastest = std::max(figures.fastest, platform::distance(p, q));

        // A hoop moved onto the ball last frame or this one may squeeze it between two static
        // bodies, and the engine can only push it out through one of them.
        const bool squeezed = hoopMoved || hoopMovedBefore_;
        hoopMovedBefore_ = hoopMoved;
        std::string failure;
        if (escaped_ && ++framesOut_ > 1200) return "the ball stayed outside the walls for 20 s without a respawn";
        if (!escaped_) {
            if (p.x < -skin || p.x > w + skin) {
                // Out past a wall: only over its top end (the walls reach three heights up).
                const double wallX = p.x < 0 ? 0 : w;
                const double t = (wallX - q.x) / (p.x - q.x);
                const double y = q.y + t * (p.y - q.y);
                if (y >= 3 * h - r) {
                    escape();
                    ++figures.escapesOverTop;
                } else if (squeezed) {
                    escape();
                    ++figures.squeezedOut;
                } else {
                    failure = "the ball went through the " + std::string(p.x < 0 ? "left" : "right") + " wall";
                }
            } else if (p.y < -skin && squeezed) {
                escape();
                ++figures.squeezedOut;
            } else if (p.y < -skin) {
                failure = "the ball went through the floor";
            } else if (!squeezed && clearance(o, p) > r + 2) {
                // Away from the hoop: a ball pinned under a hoop dragged onto it does not count.
                figures.deepestFloor = std::min(figures.deepestFloor, p.y - r);
            }
        }

        if (failure.empty() && !hoopMoved) {
            const auto where = [&](const char* what, int i) { return std::string(what) + " " + std::to_string(i); };
            // A ball pressed into a solid by a hoop dragged onto it is pushed out by the engine,
            // possibly through the far side; only a ball that was clear of everything counts.
            const bool pressedIn = clearance(o, q) < r / 2;
            for (std::size_t i = 0; i < o.rects.size() && failure.empty(); ++i) {
                figures.deepestHoop = std::min(figures.deepestHoop, distanceToRect(p, o.rects[i]) - r);
                if (!pressedIn && segmentCrossesRect(q, p, o.rects[i]))
                    failure = "the ball passed through " + where("solid rectangle", static_cast<int>(i));
            }
            for (std::size_t i = 0; i < o.circles.size() && failure.empty(); ++i) {
                const auto& [c, radius] = o.circles[i];
                figures.deepestHoop = std::min(figures.deepestHoop, platform::distance(p, c) - radius - r);
                if (!pressedIn && distanceToSegment(c, q, p) < radius)
                    failure = "the ball passed through " + where("rim end", static_cast<int>(i));
            }
            for (std::size_t i = 0; i < o.segments.size() && failure.empty(); ++i) {
                const auto& [a, b] = o.segments[i];
                if (!pressedIn && segmentsCross(q, p, a, b)) failure = "the ball passed through " + where("net side", static_cast<int>(i));
            }
            if (failure.empty() && insideAny(o, p)) {
                ++figures.insideSolid;
                if (strictSolids) failure = "the ball's centre is inside a hoop solid";
            }
        }
        if (!failure.empty()) {
            char buf[160];
            std::snprintf(buf, sizeof buf, " (from %.2f, %.2f to %.2f, %.2f; scene %.0f x %.0f)", q.x, q.y, p.x, p.y, w, h);
            failure += buf;
        }
        previous_ = p;
        return failure;
    }

    Figures figures;

private:
    static double clearance(const Obstacles& o, Point p) {
        double d = std::numeric_limits<double>::infinity();
        for (const Rect& r : o.rects) d = std::min(d, distanceToRect(p, r));
        for (const auto& [c, radius] : o.circles) d = std::min(d, platform::distance(p, c) - radius);
        for (const auto& [a, b] : o.segments) d = std::min(d, distanceToSegment(p, a, b));
        return d;
    }

    static bool insideAny(const Obstacles& o, Point p) {
        for (const Rect& r : o.rects)
            if (strictlyInside(r, p)) return true;
        for (const auto& [c, radius] : o.circles)
            if (platform::distance(p, c) < radius) return true;
        return false;
    }

    void escape() {
        escaped_ = true;
        framesOut_ = 0;
    }

    void start(const HoopScene& scene, Point p) {
        previous_ = p;
        havePrevious_ = true;
        escaped_ = false;
        ball_ = scene.ball;
    }

    Point previous_;
    bool havePrevious_ = false;
    bool escaped_ = false;  // out past a wall or the floor the allowed way, until the respawn
    int framesOut_ = 0;
    bool hoopMovedBefore_ = false;
    std::weak_ptr<platform::Node> ball_;  // a rebuilt scene has a new ball
};

}  // namespace swishy::reliability
