// SPDX-License-Identifier: MIT
// Turning the points into the layers' paths: strands in rotation, pixel snapping, dashes.
#include <gtest/gtest.h>

#include "tests/net/NetTestSupport.h"

namespace swishy {
namespace {

using namespace nettest;
using platform::Path;
using platform::Point;

TEST(NetDrawing, StrandsRotateOverTheThreeLayers) {
    const auto net = NetNode::make(builtIn(), 7, 6, Theme::vaporwave().net, 0);
    const auto& p = net->pos;
    // Columns 0..6 on layers 0,1,2,0,1,2,0; rows 1..5 on layers 1,2,0,1,2.
    EXPECT_EQ(moves(net->strandNodes[0]->path), (std::vector<Point>{p[0], p[3], p[6], p[21]}));
    EXPECT_EQ(moves(net->strandNodes[1]->path), (std::vector<Point>{p[1], p[4], p[7], p[28]}));
    EXPECT_EQ(moves(net->strandNodes[2]->path), (std::vector<Point>{p[2], p[5], p[14], p[35]}));
    // The first strand, vertex by vertex: a move and five lines, nothing closed.
    const auto& first = net->strandNodes[0]->path.elements();
    ASSERT_EQ(first.size(), 3u * 6 + 7);  // three columns of 6, one row of 7
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(first[k].kind, k == 0 ? Path::Kind::Move : Path::Kind::Line);
        EXPECT_EQ(first[k].p, p[k * 7]);
    }
}

TEST(NetDrawing, ShadowHighlightAndGlowStrokeTheWholeNet) {
    const auto net = NetNode::make(builtIn(), 7, 6, Theme::vaporwave().net, 0);
    const Path& whole = net->underside->path;
    EXPECT_EQ(moves(whole).size(), 12u);
    EXPECT_EQ(whole.elements().size(), 7u * 6 + 5u * 7);
    EXPECT_EQ(moves(whole)[7], net->pos[7]);  // the first row strand follows the columns
    EXPECT_EQ(net->highlight->path, whole);
    EXPECT_EQ(net->halo->path, whole);
}

TEST(NetDrawing, VerticesSnapToThePixelGridHalvesAwayFromZero) {
    const auto net = NetNode::make(builtIn(), 7, 6, Theme::classic().net, 2);
    net->pos[7] = {3, -5};
    net->pos[14] = {2.9, 0.9};
    net->pos[21] = {-2.9, -1.1};
    net->redraw();
    struct Case {
        std::size_t element;
        Point drawn;
    };
    // Column 0 is the first strand of layer 0 and of the whole-net path.
    for (const Case& c : {Case{1, {4, -6}}, Case{2, {2, 0}}, Case{3, {-2, -2}}}) {
        EXPECT_EQ(net->strandNodes[0]->path.elements()[c.element].p, c.drawn) << c.element;
        EXPECT_EQ(net->underside->path.elements()[c.element].p, c.drawn) << c.element;
    }
    EXPECT_EQ(net->snapped({1, -1}), (Point{2, -2}));
    EXPECT_EQ(net->snapped({0.99, 0.2}), (Point{0, 0}));
}

TEST(NetDrawing, SmoothNetDrawsExactPositions) {
    const auto net = NetNode::make(builtIn(), 7, 6, Theme::vaporwave().net, 0);
    net->pos[7] = {3.01, -5.37};
    net->redraw();
    EXPECT_EQ(net->strandNodes[0]->path.elements()[1].p, (Point{3.01, -5.37}));
}

TEST(NetDrawing, ZeroLengthSegmentsStay) {
    const auto net = NetNode::make(builtIn(), 7, 6, Theme::classic().net, 2);
    net->pos[14] = {2.9, 0.9};
    net->pos[21] = {2.2, -0.4};  // both snap to (2, 0)
    net->redraw();
    const auto& e = net->strandNodes[0]->path.elements();
    EXPECT_EQ(e[2].p, e[3].p);
    EXPECT_EQ(e[3].kind, Path::Kind::Line);
    EXPECT_EQ(e.size(), 3u * 6 + 7);
}

TEST(NetDrawing, DashesRestartOnEveryStrand) {
    NetStyle style = Theme::classic().net;
    style.dash = {5, 3};
    const auto dashed = NetNode::make(builtIn(), 7, 6, style, 0);
    const auto solid = NetNode::make(builtIn(), 7, 6, Theme::classic().net, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dashed->strandNodes[i]->path, solid->strandNodes[i]->path.dashed({5, 3})) << i;
    EXPECT_EQ(dashed->underside->path, solid->underside->path.dashed({5, 3}));
    EXPECT_GT(moves(dashed->strandNodes[0]->path).size(), 4u);
    // Every strand starts with a dash at its first vertex.
    for (int column : {0, 3, 6}) {
        const auto starts = moves(dashed->strandNodes[0]->path);
        EXPECT_NE(std::find(starts.begin(), starts.end(), dashed->pos[column]), starts.end()) << column;
    }
}

TEST(NetDrawing, RedrawFollowsThePointsEachFrameThatStepped) {
    const auto net = NetNode::make(builtIn(), 7, 6, Theme::vaporwave().net, 0);
    net->pos[30] = {50, 50};
    net->old[30] = {50, 50};
    net->simulate(NetNode::fixedStep, std::nullopt, 26);
    // The whole path shows where the point is now, after the step.
    const auto& e = net->underside->path.elements();
    const auto at = std::find_if(e.begin(), e.end(), [&](const Path::Element& el) { return el.p == net->pos[30]; });
    EXPECT_NE(at, e.end());
    EXPECT_NE(net->pos[30], (Point{50, 50}));
}

}  // namespace
}  // namespace swishy
