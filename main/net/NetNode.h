// SPDX-License-Identifier: MIT
// The hoop's net: a grid of points hung from the rim, joined by links and stepped as a Verlet
// cloth at a fixed rate with the ball as a one-way obstacle, kept from folding over itself, and
// drawn as strands by shape-node children. It has no physics body: the physics world never sees
// it, and it never acts back on the ball. It reads no clock; time comes in through `simulate`.
//
// Coordinates are those of the node's parent (the hoop's root node), in which the geometry
// places the art; the net node itself stays at (0, 0), unscaled.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "main/net/Link.h"
#include "main/model/HoopGeometry.h"
#include "main/model/NetStyle.h"
#include "platform/core/Geometry.h"
#include "platform/core/Path.h"
#include "platform/scene/Node.h"
#include "platform/scene/ShapeNode.h"

namespace swishy {

class NetNode : public platform::Node {
public:
    // Lays out a cols x rows grid from the rim down (both at least 2), its links, ordering gaps
    // and strands, adds the drawing layers the style asks for and draws the net once.
    // `pixel` is the art pixel in points; 0 draws smooth, antialiased strands.
    NetNode(const HoopGeometry& geometry, int cols, int rows, const NetStyle& style, double pixel);

    static std::shared_ptr<NetNode> make(const HoopGeometry& geometry, int cols, int rows, const NetStyle& style,
                                         double pixel) {
        return std::make_shared<NetNode>(geometry, cols, rows, style, pixel);
    }

    // Advances the net by `elapsed` seconds in fixed steps (at most 4 per call, at most 0.25 s
    // taken per call; the rest carries over), pushing points out of the ball's disc when a
    // centre is given. Orders and redraws the net when at least one step ran. The only entry
    // point the scene calls.
    void simulate(double elapsed, std::optional<platform::Point> ballCentre, double ballRadius);

    // Puts every free point back at least half its construction spacing beyond its left
    // neighbour and below its upper neighbour. Moves `old` with `pos`: adds no velocity.
    void enforceOrder();

    // Rebuilds the layers' paths from the current positions (snapped to the pixel grid, dashed
    // as the style says).
    void redraw();

    // The phases of one step, public so that each can be checked alone.
    void step(std::optional<platform::Point> ballCentre, double ballRadius);
    void integrate();                // Verlet with damping, travel limit and gravity
    // All `iterations` passes, each over the links and then, given a ball, over the points.
    void relax(std::optional<platform::Point> ballCentre, double ballRadius);
    void limitStretch();             // all stretch-limit passes
    bool settle();                   // freezes a nearly still net; true when it froze

    bool isPinned(int index) const { return index < cols; }
    // A point as drawn: on the pixel grid when there is one, halves rounded away from zero.
    platform::Point snapped(platform::Point p) const;

    const int cols;                          // points per row
    const int rows;                          // row 0 hangs on the rim and is pinned
    std::vector<platform::Point> pos;        // current positions, row-major
    std::vector<platform::Point> old;        // positions one step earlier: pos - old is the velocity
    const std::vector<Link> links;           // vertical, horizontal, then the two diagonals, cell by cell
    const std::vector<double> gapX;          // half the construction distance to the left neighbour, signed
    const std::vector<double> gapY;          // half the construction distance to the point above, signed
    const double pixel;                      // points per art pixel; 0: smooth drawing
    std::vector<std::shared_ptr<platform::ShapeNode>> strandNodes;  // the three strand layers
    const std::shared_ptr<platform::ShapeNode> highlight;
    const std::shared_ptr<platform::ShapeNode> underside;
    const std::vector<std::vector<int>> weave;  // strands as point indices: columns, then rows 1...
    const std::shared_ptr<platform::ShapeNode> halo;
    const NetStyle style;

    static constexpr double gravity = -1500;    // points/s²
    static constexpr double damping = 0.99;     // fraction of the velocity kept per step
    static constexpr int iterations = 5;        // relaxation passes per step
    static constexpr double fixedStep = 0.016666666666666666;  // s
    static constexpr double maxTravel = 12;     // points per step
    static constexpr double maxStretch = 1.8;   // longest structural link, in rest lengths
    double accumulator = 0;                     // s of simulated time still owed

    static constexpr double maxElapsed = 0.25;  // s taken from one call at most
    static constexpr int maxStepsPerCall = 4;
    static constexpr int stretchPasses = 2;
    static constexpr double minLength = 0.0001;       // points: smallest length used as a divisor
    static constexpr double settleThreshold = 0.12;   // points of movement per step

private:
    // One operation of a step, prepared for scheduling: a link's relaxation, the ball push of
    // point a, or a link's stretch limit, with the ends it may move.
    enum class Kind : unsigned char { link, push, limit };
    struct Constraint {
        Kind kind = Kind::link;
        int a = 0;
        int b = 0;
        double length = 0;  // rest length (link) or longest allowed length (limit)
        double share = 0;   // part of the correction each moving end takes, stiffness included
        bool moveA = false;
        bool moveB = false;
        int level = 0;      // 1 + the highest level of the earlier ones it depends on
    };
    // Four links that share no free point, computed side by side (as two pairs without AVX).
    // Offsets are in bytes into the working points; the new position of an end that does not
    // move goes to the sink, which nothing reads, so the loop stores without testing. A lane
    // without a link joins the two still points and writes the sink.
    struct LinkQuad {
        std::uint32_t a[4] = {};
        std::uint32_t b[4] = {};
        std::uint32_t toA[4] = {};
        std::uint32_t toB[4] = {};
        double length[4] = {};  // rest length
        double share[4] = {};   // part of the correction each moving end takes, stiffness included
    };
    // A stretch limit, its ends as byte offsets, and the squared length below which the link is
    // within the limit for certain.
    struct Limit {
        std::uint32_t a = 0;
        std::uint32_t b = 0;
        double length = 0;  // longest allowed length
        double share = 0;   // part of the correction each moving end takes
        double clearlyWithin = 0;
        bool moveA = false;
        bool moveB = false;
    };
    // A run of a schedule: link quads, then ball pushes, then stretch limits.
    struct Stage {
        std::uint32_t links = 0;
        std::uint32_t pushes = 0;
        std::uint32_t limits = 0;
    };
    // A whole sequence of passes, reordered by dependency level: every operation comes after
    // each earlier one that moves one of its points, so every point still sees its corrections
    // in the order of the passes and the result is exactly that of running the passes one after
    // the other. Operations that share no free point sit next to each other, so the processor
    // overlaps them; the links of a level go four at a time.
    struct Schedule {
        std::vector<LinkQuad> links;
        std::vector<std::uint32_t> pushes;  // byte offsets of the pushed points
        std::vector<Limit> limits;
        std::vector<Stage> stages;
    };
    static Schedule prepare(const std::vector<Constraint>& sequence, std::size_t pointCount);
    void run(const Schedule& schedule, std::optional<platform::Point> ballCentre, double ballRadius);
    void runPlain(const Schedule& schedule, platform::Point centre, double reach);
    void runWithAvx(const Schedule& schedule, platform::Point centre, double reach);

    Schedule relaxSchedule_;          // relax without the ball
    Schedule relaxScheduleWithBall_;  // relax with the ball
    Schedule stretchSchedule_;        // limitStretch
    Schedule stepSchedule_;           // a step's relaxation and stretch limits, without the ball
    Schedule stepScheduleWithBall_;   // the same with the ball
    // The points while a schedule runs, then the sink and the two still points.
    std::vector<platform::Point> work_;
    // Per point, while a schedule runs with the ball: whether the point starts so near the ball
    // (within its reach and nearMargin) that its pushes are worked out in full instead of
    // behind a screen.
    std::vector<unsigned char> nearBall_;
    static constexpr double nearMargin = 4;  // points
    platform::Path combined_;  // scratch for the whole net's path, reused between redraws
};

}  // namespace swishy
