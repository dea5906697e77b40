// SPDX-License-Identifier: MIT
// Stepping the net: the fixed-step clock, and each phase of one step.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include <gtest/gtest.h>

#include "tests/net/NetReference.h"
#include "tests/net/NetTestSupport.h"

namespace swishy {
namespace {

using namespace nettest;
using platform::Point;
using platform::Vector;

constexpr double kTol = 1e-9;
constexpr double kGravityDrop = -0.4166666666666667;  // gravity x fixedStep², per step

// Same doubles, bit for bit (== would take -0 for 0).
bool sameBits(const std::vector<Point>& a, const std::vector<Point>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Point)) == 0;
}

double maxSpeed(const NetNode& net) {
    double most = 0;
    for (std::size_t j = 0; j < net.pos.size(); ++j) most = std::max(most, (net.pos[j] - net.old[j]).length());
    return most;
}

// --- The clock ---

TEST(NetClock, ShortFramesAccumulateUntilAStepIsOwed) {
    const auto net = classicNet();
    const std::vector<Point> start = net->pos;
    const platform::Path drawn = net->strandNodes[0]->path;

    net->simulate(0.01, std::nullopt, 26);
    EXPECT_DOUBLE_EQ(net->accumulator, 0.01);
    EXPECT_EQ(net->pos, start);                        // no step
    EXPECT_EQ(net->strandNodes[0]->path, drawn);       // no redraw

    net->simulate(0.01, std::nullopt, 26);
    EXPECT_NEAR(net->accumulator, 0.02 - NetNode::fixedStep, kTol);  // exactly one step
    EXPECT_NE(net->pos, start);
    EXPECT_NE(net->strandNodes[0]->path, drawn);       // redrawn after the step
}

TEST(NetClock, ALongFrameIsClampedAndCappedAtFourSteps) {
    const auto net = classicNet();
    net->simulate(1.0, std::nullopt, 26);
    EXPECT_NEAR(net->accumulator, 0.25 - 4 * NetNode::fixedStep, kTol);
    // The rest is worked off over the following frames, four steps at most each.
    const double owed[] = {0.2 - 4 * NetNode::fixedStep, 0.15 - 4 * NetNode::fixedStep,
                           0.1 - 4 * NetNode::fixedStep};
    for (double expected : owed) {
        net->simulate(NetNode::fixedStep, std::nullopt, 26);
        EXPECT_NEAR(net->accumulator, expected, kTol);
    }
    net->simulate(NetNode::fixedStep, std::nullopt, 26);
    EXPECT_LT(net->accumulator, NetNode::fixedStep);
}

TEST(NetClock, NoTimeMeansNoStep) {
    for (double elapsed : {-0.5, 0.0, std::nan("")}) {
        SCOPED_TRACE(elapsed);
        const auto net = classicNet();
        net->accumulator = 0.01;
        const std::vector<Point> start = net->pos;
        net->simulate(elapsed, std::nullopt, 26);
        EXPECT_EQ(net->accumulator, 0.01);
        EXPECT_EQ(net->pos, start);
    }
}

TEST(NetClock, PinnedRowNeverMoves) {
    const auto net = classicNet();
    const std::vector<Point> rim(net->pos.begin(), net->pos.begin() + 7);
    for (int frame = 0; frame < 30; ++frame) net->simulate(1.0 / 60, Point{net->pos[24].x, net->pos[24].y}, 26);
    EXPECT_EQ(std::vector<Point>(net->pos.begin(), net->pos.begin() + 7), rim);
    EXPECT_EQ(std::vector<Point>(net->old.begin(), net->old.begin() + 7), rim);
}

// --- A. Integration ---

TEST(NetIntegration, VelocityIsDampedCappedAndPulledDown) {
    const auto net = classicNet();
    const Point fast = net->pos[20], slow = net->pos[30];
    net->old[20] = fast - Vector{30, 0};  // moved 30 points to the right last step
    net->old[30] = slow - Vector{0, 2};   // moved 2 points up
    net->pos[0] = {1, 1};                 // a pinned point stays wherever it is
    net->old[0] = {0, 0};
    net->integrate();

    EXPECT_NEAR(net->pos[20].x, fast.x + 12, kTol);  // capped at maxTravel
    EXPECT_NEAR(net->pos[20].y, fast.y + kGravityDrop, kTol);
    EXPECT_EQ(net->old[20], fast);
    EXPECT_NEAR(net->pos[30].x, slow.x, kTol);
    EXPECT_NEAR(net->pos[30].y, slow.y + 2 * 0.99 + kGravityDrop, kTol);
    EXPECT_EQ(net->pos[0], (Point{1, 1}));
    EXPECT_EQ(net->old[0], (Point{0, 0}));
}

TEST(NetIntegration, TravelCapKeepsTheDirection) {
    const auto net = classicNet();
    const Point p = net->pos[40];
    net->old[40] = p - Vector{-30, 40};  // 50 points up and to the left
    net->integrate();
    EXPECT_NEAR(net->pos[40].x, p.x - 12 * 0.6, kTol);
    EXPECT_NEAR(net->pos[40].y, p.y + 12 * 0.8 + kGravityDrop, kTol);
}

// --- B. Relaxation ---

TEST(NetRelaxation, APinnedLinkPullsOnlyItsFreeEnd) {
    const auto net = NetNode::make(square(), 2, 2, plainStyle(), 0);
    net->pos[2] = {0, -50};  // the left vertical stretched from 100 to 150
    relaxPass(*net);
    EXPECT_NEAR(net->pos[2].x, 0, kTol);
    EXPECT_NEAR(net->pos[2].y, 0, kTol);
    EXPECT_EQ(net->pos[0], (Point{0, 100}));
    EXPECT_EQ(net->old[2], (Point{0, 0}));  // old is left alone: the correction becomes velocity
}

TEST(NetRelaxation, TwoFreeEndsShareTheCorrection) {
    const auto net = NetNode::make(square(), 2, 2, plainStyle(), 0);
    // Point 3 swung up about the rim: its vertical and diagonal stay at rest, the bottom link
    // (the last of the pass, between the two free points) is stretched from 100 to 223.6.
    net->pos[3] = {100, 200};
    relaxPass(*net);
    EXPECT_NEAR(platform::distance(net->pos[2], net->pos[3]), 100, 1e-6);
    // Both ends moved by half the error, so the link's midpoint stays.
    EXPECT_NEAR((net->pos[2].x + net->pos[3].x) / 2, 50, 1e-6);
    EXPECT_NEAR((net->pos[2].y + net->pos[3].y) / 2, 100, 1e-6);
}

TEST(NetRelaxation, RepeatedPassesRestoreADisturbedNet) {
    const auto net = classicNet();
    const std::vector<Point> rest = net->pos;
    net->pos[23] += Vector{8, -5};
    net->pos[38] += Vector{-6, 9};
    for (int pass = 0; pass < 400; ++pass) relaxPass(*net);
    for (std::size_t j = 0; j < rest.size(); ++j) EXPECT_LT(platform::distance(net->pos[j], rest[j]), 0.05) << j;
}

// A link whose ends meet has no direction: its length counts as minLength, and it moves
// nothing instead of spreading NaNs through the net.
TEST(NetRelaxation, ALinkWhoseEndsMeetStaysFinite) {
    const auto together = classicNet();
    const auto apart = classicNet();
    together->pos[7] = together->pos[0];  // the first link: point 7 hangs from rim point 0
    apart->pos[7] = apart->pos[0];
    together->relax(std::nullopt, 26);
    for (int pass = 0; pass < NetNode::iterations; ++pass) relaxPass(*apart);
    EXPECT_TRUE(sameBits(together->pos, apart->pos));
    for (const Point& p : together->pos) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST(NetBall, PushesPointsOntoItsEnlargedRadiusWithoutAddingVelocity) {
    struct Case {
        double pixel, ballRadius, expectedDistance;
    };
    // The radius grows by half a pixel, at least one point.
    for (const Case& c : {Case{3, 26, 27.5}, Case{0, 26, 27}, Case{1.5, 26, 27}, Case{4, 20, 22}}) {
        SCOPED_TRACE(c.pixel);
        const auto net = NetNode::make(builtIn(), 7, 6, plainStyle(), c.pixel);
        const Point p = net->pos[24];
        const Vector velocity{0.5, -0.25};
        net->old[24] = p - velocity;
        const Point centre = p - Vector{6, 8};  // distance 10, direction (0.6, 0.8)
        pushOutOfBall(*net, centre, c.ballRadius);
        EXPECT_NEAR(net->pos[24].x, centre.x + 0.6 * c.expectedDistance, kTol);
        EXPECT_NEAR(net->pos[24].y, centre.y + 0.8 * c.expectedDistance, kTol);
        EXPECT_NEAR((net->pos[24] - net->old[24]).dx, velocity.dx, kTol);
        EXPECT_NEAR((net->pos[24] - net->old[24]).dy, velocity.dy, kTol);
    }
}

TEST(NetBall, LeavesAPointAtItsCentreAndPointsOutsideAlone) {
    const auto net = NetNode::make(builtIn(), 7, 6, plainStyle(), 3);
    const std::vector<Point> start = net->pos;
    pushOutOfBall(*net, start[24], 26);  // the point at the centre has no direction to go
    EXPECT_EQ(net->pos[24], start[24]);
    EXPECT_NE(net->pos[25], start[25]);  // its neighbour 11 points away is pushed
    // A ball resting on the rim row moves none of the pinned points.
    for (int c = 0; c < 7; ++c) EXPECT_EQ(net->pos[c], start[c]);
    // Points farther than the enlarged radius stay.
    const auto far = NetNode::make(builtIn(), 7, 6, plainStyle(), 3);
    pushOutOfBall(*far, {start[24].x + 27.6, start[24].y}, 26);
    EXPECT_EQ(far->pos[24], start[24]);
}

// The step runs all passes in one dependency-ordered sequence; it must match running the
// passes one after the other exactly, bit for bit.
TEST(NetRelaxation, AllPassesTogetherEqualPassAfterPass) {
    const auto disturbed = [](bool flipped) {
        auto net = classicNet(flipped);
        for (std::size_t j = 7; j < net->pos.size(); ++j) {
            net->pos[j] += Vector{std::sin(double(j)) * 9, std::cos(3.0 * double(j)) * 7};
            net->old[j] = net->pos[j] - Vector{0.5, 0.25};
        }
        return net;
    };
    for (bool flipped : {false, true}) {
        for (std::optional<Point> ball : {std::optional<Point>{}, std::optional<Point>{Point{60, 330}}}) {
            SCOPED_TRACE(testing::Message() << (flipped ? "flipped" : "unflipped") << (ball ? " with ball" : ""));
            const auto together = disturbed(flipped);
            const auto apart = disturbed(flipped);
            together->relax(ball, 26);
            for (int pass = 0; pass < NetNode::iterations; ++pass) {
                relaxPass(*apart);
                if (ball) pushOutOfBall(*apart, *ball, 26);
            }
            EXPECT_EQ(together->pos, apart->pos);
            EXPECT_EQ(together->old, apart->old);

            // Stretched far enough that the limit bites on many links.
            for (std::size_t j = 7; j < together->pos.size(); ++j) {
                const Vector spread{(double(j % 7) - 3) * 9, -double(j / 7) * 12};
                together->pos[j] += spread;
                apart->pos[j] += spread;
            }
            together->limitStretch();
            for (int pass = 0; pass < NetNode::stretchPasses; ++pass) limitStretchPass(*apart);
            EXPECT_EQ(together->pos, apart->pos);
            EXPECT_EQ(together->old, apart->old);
        }
    }
}

// --- C. Stretch limit ---

TEST(NetStretch, TwoFreeEndsMeetHalfWay) {
    const auto net = NetNode::make(square(), 2, 2, plainStyle(), 0);
    // The bottom link, rest 100, stretched to 200 between its two free ends.
    net->pos[2] = net->old[2] = {-50, 0};
    net->pos[3] = net->old[3] = {150, 0};
    limitStretchPass(*net);
    EXPECT_NEAR(net->pos[2].x, -40, kTol);  // each moved 0.1 x rest inwards
    EXPECT_NEAR(net->pos[3].x, 140, kTol);
    EXPECT_NEAR(platform::distance(net->pos[2], net->pos[3]), 180, kTol);
    EXPECT_EQ(net->old[2], net->pos[2]);  // no velocity added
    EXPECT_EQ(net->old[3], net->pos[3]);
}

TEST(NetStretch, FromAPinnedPointOnlyTheFreeEndMoves) {
    const auto net = NetNode::make(square(), 2, 2, plainStyle(), 0);
    net->pos[2] = {0, -200};  // the left vertical at 3 x rest
    limitStretchPass(*net);
    EXPECT_EQ(net->pos[0], (Point{0, 100}));
    EXPECT_NEAR(net->pos[2].x, 0, kTol);
    EXPECT_NEAR(net->pos[2].y, -80, kTol);  // the whole excess of 120
    EXPECT_NEAR(net->old[2].y, 120, kTol);  // old moves along
}

TEST(NetStretch, LinksWithinTheLimitAreLeftAlone) {
    const auto net = NetNode::make(square(), 2, 2, plainStyle(), 0);
    net->pos[2] = {0, -79};  // 1.79 x rest
    limitStretchPass(*net);
    EXPECT_EQ(net->pos[2], (Point{0, -79}));
}

TEST(NetStretch, ShearLinksAreNeverLimited) {
    // A 3 x 2 net of the square box: verticals rest 100, horizontals 50, diagonals 111.8.
    const auto net = NetNode::make(square(), 3, 2, plainStyle(), 0);
    ASSERT_EQ(net->links[1].a, 0);
    ASSERT_EQ(net->links[1].b, 4);
    // The diagonal 0-4 at about 2 x rest, every structural link within its limit.
    net->pos[3] = {140, 100};
    net->pos[4] = {228, 100};
    net->pos[5] = {200, 100};
    const std::vector<Point> before = net->pos;
    ASSERT_GT(platform::distance(net->pos[0], net->pos[4]), NetNode::maxStretch * net->links[1].rest);
    limitStretchPass(*net);
    limitStretchPass(*net);
    EXPECT_EQ(net->pos, before);
}

// --- D. Settling ---

TEST(NetSettle, FreezesOnlyANearlyStillNet) {
    const auto net = classicNet();
    net->old[30] = net->pos[30] - Vector{0.07, 0.07};  // 0.099 points per step
    EXPECT_TRUE(net->settle());
    EXPECT_EQ(net->old, net->pos);

    net->old[30] = net->pos[30] - Vector{0.1, 0.1};    // 0.141
    const Point before = net->old[30];
    EXPECT_FALSE(net->settle());
    EXPECT_EQ(net->old[30], before);
}

TEST(NetSettle, AHangingNetComesToADeadStopAndStays) {
    const auto net = classicNet();
    for (int frame = 0; frame < 120; ++frame) net->simulate(1.0 / 60, std::nullopt, 26);
    EXPECT_EQ(net->old, net->pos);
    const std::vector<Point> settled = net->pos;
    for (int frame = 0; frame < 600; ++frame) net->simulate(1.0 / 60, std::nullopt, 26);
    for (std::size_t j = 0; j < settled.size(); ++j)
        EXPECT_LT(platform::distance(net->pos[j], settled[j]), 0.01) << j;
    EXPECT_EQ(net->old, net->pos);
}

TEST(NetSettle, NeverWhileTheBallIsNear) {
    const auto net = classicNet();
    for (int frame = 0; frame < 120; ++frame) net->simulate(1.0 / 60, std::nullopt, 26);
    ASSERT_EQ(maxSpeed(*net), 0);
    // A ball given but touching nothing: gravity's residue is not frozen away.
    net->simulate(1.0 / 60, Point{-500, -500}, 26);
    EXPECT_GT(maxSpeed(*net), 0);
}

// --- Whole steps ---

TEST(NetStep, ABallInsideTheNetPushesItAsideAndItSwingsBack) {
    const auto net = classicNet();
    const std::vector<Point> rest = net->pos;
    const Point centre = rest[24] + Vector{0, 1};  // the middle of the net
    const double reach = 26 + std::max(2.0, net->pixel) * 0.5;
    // How deep the free points sit inside the ball, in all.
    const auto depth = [&] {
        double sum = 0;
        for (std::size_t j = 7; j < net->pos.size(); ++j)
            sum += std::max(0.0, reach - platform::distance(net->pos[j], centre));
        return sum;
    };
    const double before = depth();
    for (int frame = 0; frame < 10; ++frame) net->simulate(1.0 / 60, centre, 26);
    // The links and the ordering hold the net back, so some points stay inside; most are out.
    EXPECT_LT(depth(), 0.5 * before);
    EXPECT_GT(platform::distance(net->pos[24], centre), 10);
    // Ball gone: the net swings back and comes to rest near where it hung.
    for (int frame = 0; frame < 600; ++frame) net->simulate(1.0 / 60, std::nullopt, 26);
    EXPECT_EQ(maxSpeed(*net), 0);
    for (std::size_t j = 0; j < rest.size(); ++j) EXPECT_LT(platform::distance(net->pos[j], rest[j]), 3) << j;
}

// A step runs its phases as one reordered schedule; it must match them run one after the other,
// bit for bit, while the ball falls through the net, stirs it about, and leaves it to settle.
TEST(NetStep, EqualsItsPhasesOneAfterTheOtherBitForBit) {
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped ? "flipped" : "unflipped");
        const auto together = classicNet(flipped);
        const auto apart = classicNet(flipped);
        const Point middle = together->pos[24];
        int pushed = 0, limited = 0;  // steps where a push or a stretch limit moved a point
        for (int step = 0; step < 240; ++step) {
            std::optional<Point> ball;
            if (step < 40) ball = middle + Vector{3, 120 - 6.0 * step};
            else if (step < 160) ball = middle + Vector{18 * std::cos(0.3 * step), 12 * std::sin(0.3 * step)};
            together->step(ball, 26);

            apart->integrate();
            for (int pass = 0; pass < NetNode::iterations; ++pass) {
                relaxPass(*apart);
                if (!ball) continue;
                const std::vector<Point> before = apart->pos;
                pushOutOfBall(*apart, *ball, 26);
                pushed += apart->pos != before;
            }
            const std::vector<Point> before = apart->pos;
            for (int pass = 0; pass < NetNode::stretchPasses; ++pass) limitStretchPass(*apart);
            limited += apart->pos != before;
            if (!ball) apart->settle();

            ASSERT_TRUE(sameBits(together->pos, apart->pos)) << "step " << step;
            ASSERT_TRUE(sameBits(together->old, apart->old)) << "step " << step;
        }
        EXPECT_GT(pushed, 200);
        EXPECT_GT(limited, 5);
        EXPECT_EQ(maxSpeed(*together), 0);  // settled in the end
    }
}

// The results of a scripted run, recorded: the replay's states and snapshots follow the net bit
// for bit, so a change of them has to be deliberate. The ball's path is built by single
// additions only, the same on every machine.
TEST(NetStep, ResultsAreTheRecordedOnes) {
    const auto net = classicNet();
    const Point middle = net->pos[24];
    Point ball = middle + Vector{2.5, 100};
    for (int frame = 0; frame < 360; ++frame) {
        std::optional<Point> given;
        if (frame < 40) {
            ball += Vector{0, -5};  // falls through the middle of the net
            given = ball;
        } else if (frame < 160) {
            if (frame == 40) ball = middle;
            ball += frame % 16 < 8 ? Vector{3, 2} : Vector{-3, -2};  // stirs it
            given = ball;
        }
        net->simulate(frame % 50 == 49 ? 0.1 : 1.0 / 60, given, 26);
    }
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a over the bytes of pos, then old
    for (const std::vector<Point>* points : {&net->pos, &net->old}) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(points->data());
        for (std::size_t i = 0; i < points->size() * sizeof(Point); ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    }
    EXPECT_EQ(hash, 0xbb32d71178e91b17ull);
}

}  // namespace
}  // namespace swishy
