// SPDX-License-Identifier: MIT
// Keeping the net from folding over itself: rows left to right, columns top to bottom.
#include <gtest/gtest.h>

#include "tests/net/NetTestSupport.h"

namespace swishy {
namespace {

using namespace nettest;
using platform::Point;
using platform::Vector;

constexpr double kTol = 1e-9;

void giveVelocity(NetNode& net, int i, Vector v) { net.old[i] = net.pos[i] - v; }

Vector velocity(const NetNode& net, int i) { return net.pos[i] - net.old[i]; }

TEST(NetOrdering, APointPushedPastItsLeftNeighbourIsPutBackAGapBeyondIt) {
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped ? "flipped" : "unflipped");
        const auto net = classicNet(flipped);
        const int i = 3 * 7 + 2;  // row 3, column 2
        const double g = net->gapX[i];
        ASSERT_EQ(g > 0, !flipped);
        // Pushed beyond its left neighbour (to the left unflipped, to the right flipped).
        net->pos[i].x = net->pos[i - 1].x - 3 * g;
        const double y = net->pos[i].y;
        giveVelocity(*net, i, {1.5, -0.5});
        net->enforceOrder();
        EXPECT_NEAR(net->pos[i].x, net->pos[i - 1].x + g, kTol);
        EXPECT_EQ(net->pos[i].y, y);
        EXPECT_NEAR(velocity(*net, i).dx, 1.5, kTol);
        EXPECT_NEAR(velocity(*net, i).dy, -0.5, kTol);
    }
}

TEST(NetOrdering, APointPulledAboveThePointOverItEndsAGapBelowIt) {
    const auto net = classicNet();
    const int i = 4 * 7 + 5;
    const double x = net->pos[i].x;
    net->pos[i].y = net->pos[i - 7].y + 3;
    giveVelocity(*net, i, {0, 2});
    net->enforceOrder();
    EXPECT_NEAR(net->pos[i].y, net->pos[i - 7].y - std::abs(net->gapY[i]), kTol);
    EXPECT_EQ(net->pos[i].x, x);
    EXPECT_NEAR(velocity(*net, i).dy, 2, kTol);
}

TEST(NetOrdering, ConstructionPoseIsLeftUntouched) {
    for (bool flipped : {false, true}) {
        const auto net = classicNet(flipped);
        const std::vector<Point> pos = net->pos, old = net->old;
        net->enforceOrder();
        EXPECT_EQ(net->pos, pos);
        EXPECT_EQ(net->old, old);
    }
}

TEST(NetOrdering, CorrectionsRippleAlongARowAndDownAColumn) {
    const auto net = classicNet();
    // Row 2: columns 2 and 3 both pushed left of column 1.
    const int a = 2 * 7 + 2, b = a + 1;
    net->pos[a].x = net->pos[a - 1].x - 10;
    net->pos[b].x = net->pos[a - 1].x - 20;
    // Column 4: rows 3 and 4 both pulled above row 2.
    const int c = 3 * 7 + 4, d = c + 7;
    net->pos[c].y = net->pos[c - 7].y + 5;
    net->pos[d].y = net->pos[c - 7].y + 10;
    net->enforceOrder();
    EXPECT_NEAR(net->pos[a].x, net->pos[a - 1].x + net->gapX[a], kTol);
    EXPECT_NEAR(net->pos[b].x, net->pos[a].x + net->gapX[b], kTol);  // uses a's corrected x
    EXPECT_NEAR(net->pos[c].y, net->pos[c - 7].y + net->gapY[c], kTol);
    EXPECT_NEAR(net->pos[d].y, net->pos[c].y + net->gapY[d], kTol);  // uses c's corrected y
}

TEST(NetOrdering, TheRimRowAndColumnZeroSidewaysAreNeverChanged) {
    const auto net = classicNet();
    // Column 0 pushed far to the right of its row is not pulled back: it has no left neighbour.
    net->pos[14].x += 40;
    const double x14 = net->pos[14].x;
    const std::vector<Point> rim(net->pos.begin(), net->pos.begin() + 7);
    net->pos[8].y = rim[1].y + 20;  // row 1 pulled above the rim
    net->enforceOrder();
    EXPECT_EQ(std::vector<Point>(net->pos.begin(), net->pos.begin() + 7), rim);
    EXPECT_EQ(net->pos[14].x, x14);
    EXPECT_NEAR(net->pos[15].x, x14 + net->gapX[15], kTol);  // the row is pushed along instead
    EXPECT_NEAR(net->pos[8].y, rim[1].y + net->gapY[8], kTol);
}

TEST(NetOrdering, SimulateOrdersTheNetAfterItsSteps) {
    const auto net = classicNet();
    const int i = 3 * 7 + 3;
    net->pos[i].x = net->old[i].x = net->pos[i - 1].x - 5;
    net->simulate(NetNode::fixedStep, std::nullopt, 26);
    EXPECT_GE(net->pos[i].x - net->pos[i - 1].x, net->gapX[i] - kTol);
}

}  // namespace
}  // namespace swishy
