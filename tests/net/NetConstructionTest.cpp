// SPDX-License-Identifier: MIT
// Laying out the net: points, links, ordering gaps, strands and drawing layers.
#include <gtest/gtest.h>

#include "tests/net/NetTestSupport.h"

namespace swishy {
namespace {

using namespace nettest;
using platform::Color;
using platform::LineCap;
using platform::LineJoin;
using platform::Point;
using platform::ShapeNode;

constexpr double kTol = 1e-9;

TEST(NetConstruction, SevenBySixGridHangsFromTheRimAndTapers) {
    const auto net = classicNet();
    ASSERT_EQ(net->pos.size(), 42u);
    EXPECT_EQ(net->old, net->pos);  // starts at rest
    ASSERT_EQ(net->gapX.size(), 42u);
    ASSERT_EQ(net->gapY.size(), 42u);

    const double tip = 0.045 * kW, back = 0.52 * kW, rimY = 0.707 * kHeight, drop = 0.115 * kHeight;
    const double taper = 0.3 * (back - tip) * 0.5;
    for (int c = 0; c < 7; ++c) {
        SCOPED_TRACE(c);
        EXPECT_TRUE(net->isPinned(c));
        EXPECT_NEAR(net->pos[c].x, tip + c / 6.0 * (back - tip), kTol);
        EXPECT_NEAR(net->pos[c].y, rimY, kTol);
        const Point bottom = net->pos[35 + c];
        EXPECT_NEAR(bottom.x, tip + taper + c / 6.0 * (back - tip - 2 * taper), kTol);
        EXPECT_NEAR(bottom.y, rimY - drop, kTol);
    }
    EXPECT_FALSE(net->isPinned(7));
    // Row 3, column 2: three fifths of the way down, interpolated along the row.
    const double left = tip + 0.6 * taper, right = back - 0.6 * taper;
    EXPECT_NEAR(net->pos[23].x, left + (right - left) / 3, kTol);
    EXPECT_NEAR(net->pos[23].y, rimY - 0.6 * drop, kTol);
}

TEST(NetConstruction, LinksComeCellByCellInTheStatedOrder) {
    const auto net = classicNet();
    const auto& links = net->links;
    ASSERT_EQ(links.size(), 125u);

    int vertical = 0, horizontal = 0, diagonal = 0;
    for (const Link& l : links) {
        EXPECT_NEAR(l.rest, platform::distance(net->pos[l.a], net->pos[l.b]), kTol);
        if (l.stiffness == 0.12) {
            ++diagonal;
        } else if (l.b == l.a + 7) {
            ++vertical;
            EXPECT_EQ(l.stiffness, 1.0);
        } else if (l.b == l.a + 1) {
            ++horizontal;
            EXPECT_EQ(l.stiffness, 1.0);
        } else {
            ADD_FAILURE() << "unexpected link " << l.a << "-" << l.b;
        }
    }
    EXPECT_EQ(vertical, 35);
    EXPECT_EQ(horizontal, 30);
    EXPECT_EQ(diagonal, 60);

    struct Expected {
        std::size_t index;
        int a, b;
        double stiffness;
    };
    const Expected expected[] = {
        {0, 0, 7, 1.0},     {1, 0, 8, 0.12},    {2, 1, 7, 0.12},   {3, 1, 8, 1.0},    // rim row: no horizontals
        {18, 6, 13, 1.0},                                                             // last rim column
        {19, 7, 14, 1.0},   {20, 7, 8, 1.0},    {21, 7, 15, 0.12}, {22, 8, 14, 0.12}, // row 1, column 0
        {43, 13, 20, 1.0},                                                            // row 1, last column
        {119, 35, 36, 1.0}, {124, 40, 41, 1.0},                                       // bottom row: horizontals only
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.index);
        EXPECT_EQ(links[e.index].a, e.a);
        EXPECT_EQ(links[e.index].b, e.b);
        EXPECT_EQ(links[e.index].stiffness, e.stiffness);
    }
}

TEST(NetConstruction, GapsAreHalfTheSpacingSignedByLayoutDirection) {
    const auto net = classicNet();
    for (int i = 0; i < 42; ++i) {
        SCOPED_TRACE(i);
        const int r = i / 7, c = i % 7;
        if (c == 0) {
            EXPECT_EQ(net->gapX[i], 0);
        } else {
            EXPECT_NEAR(net->gapX[i], (net->pos[i].x - net->pos[i - 1].x) / 2, kTol);
            EXPECT_GT(net->gapX[i], 0);
        }
        if (r == 0) {
            EXPECT_EQ(net->gapY[i], 0);
        } else {
            EXPECT_NEAR(net->gapY[i], -0.115 * kHeight / 5 / 2, kTol);
        }
    }
}

TEST(NetConstruction, StrandsAreColumnsThenRowsBelowTheRim) {
    const auto net = classicNet();
    ASSERT_EQ(net->weave.size(), 12u);
    EXPECT_EQ(net->weave[0], (std::vector<int>{0, 7, 14, 21, 28, 35}));
    EXPECT_EQ(net->weave[6], (std::vector<int>{6, 13, 20, 27, 34, 41}));
    EXPECT_EQ(net->weave[7], (std::vector<int>{7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(net->weave[11], (std::vector<int>{35, 36, 37, 38, 39, 40, 41}));
}

TEST(NetConstruction, FlippedNetIsTheMirrorImage) {
    for (Point origin : {Point{0, 0}, Point{10, 20}}) {
        SCOPED_TRACE(origin.x);
        const auto style = Theme::classic().net;
        const auto plain = NetNode::make(builtIn(false, origin), 7, 6, style, 0);
        const auto flipped = NetNode::make(builtIn(true, origin), 7, 6, style, 0);
        for (std::size_t i = 0; i < 42; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(flipped->pos[i].x, 2 * origin.x + kW - plain->pos[i].x, kTol);
            EXPECT_NEAR(flipped->pos[i].y, plain->pos[i].y, kTol);
            EXPECT_NEAR(flipped->gapX[i], -plain->gapX[i], kTol);
            EXPECT_NEAR(flipped->gapY[i], plain->gapY[i], kTol);
        }
        ASSERT_EQ(flipped->links.size(), plain->links.size());
        for (std::size_t k = 0; k < plain->links.size(); ++k) {
            EXPECT_EQ(flipped->links[k].a, plain->links[k].a);
            EXPECT_EQ(flipped->links[k].b, plain->links[k].b);
            EXPECT_NEAR(flipped->links[k].rest, plain->links[k].rest, kTol);
        }
        EXPECT_EQ(flipped->weave, plain->weave);
    }
}

TEST(NetConstruction, NoTaperHangsEveryColumnStraightDown) {
    HoopGeometry g = builtIn();
    g.art.netTaper = 0;
    const auto net = NetNode::make(g, 7, 6, plainStyle(), 0);
    for (int i = 7; i < 42; ++i) EXPECT_NEAR(net->pos[i].x, net->pos[i % 7].x, kTol) << i;
}

TEST(NetConstruction, SmallestNetIsASquareOfFourPoints) {
    const auto net = NetNode::make(square(), 2, 2, plainStyle(), 0);
    EXPECT_EQ(net->pos, (std::vector<Point>{{0, 100}, {100, 100}, {0, 0}, {100, 0}}));
    ASSERT_EQ(net->links.size(), 5u);  // two verticals, two diagonals, one horizontal
    EXPECT_NEAR(net->links[1].rest, std::sqrt(2.0) * 100, kTol);
    EXPECT_EQ(net->weave, (std::vector<std::vector<int>>{{0, 2}, {1, 3}, {2, 3}}));
}

// --- Drawing layers ---

struct LayerExpectation {
    const char* what;
    Color stroke;
    double width;
    LineCap cap;
    bool antialiased;
    Point position;
    double z;
    double alpha;
};

void expectLayer(const ShapeNode& layer, const LayerExpectation& e) {
    SCOPED_TRACE(e.what);
    EXPECT_NEAR(layer.strokeColor.r, e.stroke.r, kTol);
    EXPECT_NEAR(layer.strokeColor.g, e.stroke.g, kTol);
    EXPECT_NEAR(layer.strokeColor.b, e.stroke.b, kTol);
    EXPECT_EQ(layer.strokeColor.a, e.stroke.a);
    EXPECT_EQ(layer.fillColor.a, 0);
    EXPECT_DOUBLE_EQ(layer.lineWidth, e.width);
    EXPECT_EQ(layer.lineCap, e.cap);
    EXPECT_EQ(layer.lineJoin, LineJoin::Bevel);
    EXPECT_EQ(layer.antialiased, e.antialiased);
    EXPECT_DOUBLE_EQ(layer.position().x, e.position.x);
    EXPECT_DOUBLE_EQ(layer.position().y, e.position.y);
    EXPECT_EQ(layer.zPosition(), e.z);
    EXPECT_EQ(layer.alpha(), e.alpha);
}

NetStyle fullStyle(double width) {
    NetStyle style;
    style.color = Color::srgb(0.5, 0.25, 1.0, 0.9);
    style.width = width;
    style.glow = Color::srgb(0.1, 0.2, 0.3);
    style.shadow = Color::srgb(0.2, 0.2, 0.2);
    style.highlight = Color::srgb(0.9, 0.9, 0.9);
    return style;
}

TEST(NetLayers, CrispNetOnAPixelGrid) {
    // pixel 3, width 0: everything 3 points wide, crisp except the glow.
    const NetStyle style = fullStyle(0);
    const auto net = NetNode::make(builtIn(), 7, 6, style, 3);
    const auto& kids = net->children();
    ASSERT_EQ(kids.size(), 6u);
    EXPECT_EQ(kids[0], net->halo);
    EXPECT_EQ(kids[1], net->underside);
    ASSERT_EQ(net->strandNodes.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(kids[2 + i], net->strandNodes[i]);
    EXPECT_EQ(kids[5], net->highlight);

    expectLayer(*net->halo, {"halo", *style.glow, 9.6, LineCap::Round, true, {0, 0}, -1, 0.33});
    expectLayer(*net->underside, {"underside", *style.shadow, 3, LineCap::Square, false, {1.5, -1.5}, -0.5, 1});
    // Darker by 16 % towards black, the base colour, lighter by 10 % towards white; alpha kept.
    expectLayer(*net->strandNodes[0],
                {"dark", Color::srgb(0.42, 0.21, 0.84, 0.9), 3, LineCap::Square, false, {0, 0}, 0, 1});
    expectLayer(*net->strandNodes[1], {"base", style.color, 3, LineCap::Square, false, {0, 0}, 0, 1});
    expectLayer(*net->strandNodes[2],
                {"light", Color::srgb(0.55, 0.325, 1.0, 0.9), 3, LineCap::Square, false, {0, 0}, 0, 1});
    expectLayer(*net->highlight, {"highlight", *style.highlight, 1.2, LineCap::Square, false, {-1.2, 1.2}, 0.5, 1});
}

TEST(NetLayers, SmoothNetWithoutPixelGrid) {
    // pixel 0: px is 1.5, so the offsets are 0.75 and 0.6; every layer is antialiased.
    struct Case {
        double width, lw, haloWidth, highlightWidth;
    };
    for (const Case& c : {Case{0, 1.5, 4.8, 1}, Case{2, 2, 6.4, 1}, Case{5, 5, 16, 2}}) {
        SCOPED_TRACE(c.width);
        const NetStyle style = fullStyle(c.width);
        const auto net = NetNode::make(builtIn(), 7, 6, style, 0);
        expectLayer(*net->halo, {"halo", *style.glow, c.haloWidth, LineCap::Round, true, {0, 0}, -1, 0.33});
        expectLayer(*net->underside,
                    {"underside", *style.shadow, c.lw, LineCap::Square, true, {0.75, -0.75}, -0.5, 1});
        expectLayer(*net->strandNodes[1], {"base", style.color, c.lw, LineCap::Square, true, {0, 0}, 0, 1});
        expectLayer(*net->highlight,
                    {"highlight", *style.highlight, c.highlightWidth, LineCap::Square, true, {-0.6, 0.6}, 0.5, 1});
    }
}

TEST(NetLayers, WidthOfTheStyleWinsOverThePixel) {
    NetStyle style = fullStyle(2);
    const auto net = NetNode::make(builtIn(), 7, 6, style, 4);
    EXPECT_EQ(net->strandNodes[0]->lineWidth, 2);
    EXPECT_DOUBLE_EQ(net->halo->lineWidth, 6.4);
    // The offsets still follow the pixel.
    EXPECT_EQ(net->underside->position(), (Point{2, -2}));
}

TEST(NetLayers, AbsentColoursLeaveTheirLayersOut) {
    const auto plain = NetNode::make(builtIn(), 7, 6, plainStyle(), 3);
    ASSERT_EQ(plain->children().size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(plain->children()[i], plain->strandNodes[i]);
    EXPECT_EQ(plain->underside->parent(), nullptr);
    EXPECT_TRUE(plain->underside->path.isEmpty());

    // The classic theme: shadow and highlight, no glow.
    const auto classic = classicNet();
    ASSERT_EQ(classic->children().size(), 5u);
    EXPECT_EQ(classic->children().front(), classic->underside);
    EXPECT_EQ(classic->children().back(), classic->highlight);
    EXPECT_EQ(classic->halo->parent(), nullptr);
    EXPECT_FALSE(classic->strandNodes[0]->antialiased);
}

TEST(NetLayers, TheNetItselfIsAPlainNodeAtTheOrigin) {
    const auto net = classicNet();
    EXPECT_EQ(net->position(), (Point{0, 0}));
    EXPECT_EQ(net->xScale(), 1);
    EXPECT_EQ(net->physicsBody(), nullptr);
    EXPECT_EQ(net->accumulator, 0);
    // Drawn from the start.
    EXPECT_FALSE(net->strandNodes[0]->path.isEmpty());
}

}  // namespace
}  // namespace swishy
