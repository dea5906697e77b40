#include "platform/core/Path.h"

#include <gtest/gtest.h>

using platform::Path;
using platform::Point;
using platform::Rect;
using Kind = platform::Path::Kind;

namespace {
// The subpaths of a path as lists of points (moves start a new list).
std::vector<std::vector<Point>> subpaths(const Path& p) {
    std::vector<std::vector<Point>> out;
    for (const auto& e : p.elements()) {
        if (e.kind == Kind::Move) out.push_back({e.p});
        else if (e.kind != Kind::Close) out.back().push_back(e.p);
    }
    return out;
}
}  // namespace

TEST(Path, OpenSubpathsStayOpen) {
    Path p;
    p.moveTo({0, 0});
    p.lineTo({10, 0});
    p.moveTo({0, 5});
    p.curveTo({1, 6}, {2, 6}, {3, 5});
    ASSERT_EQ(p.elements().size(), 4u);
    EXPECT_EQ(p.elements()[2].kind, Kind::Move);
    EXPECT_EQ(p.elements()[3].kind, Kind::Cubic);
    EXPECT_EQ(p.bounds(), (Rect{0, 0, 10, 6}));
}

TEST(Path, DashPatternRestartsAtEachSubpath) {
    Path p;
    p.moveTo({0, 0});
    p.lineTo({7, 0});
    p.moveTo({0, 10});
    p.lineTo({7, 10});
    const auto dashes = subpaths(p.dashed({4, 2}));
    // Each 7-point strand: drawn 0..4, skipped 4..6, drawn 6..7.
    ASSERT_EQ(dashes.size(), 4u);
    EXPECT_EQ(dashes[0].front(), (Point{0, 0}));
    EXPECT_EQ(dashes[0].back(), (Point{4, 0}));
    EXPECT_EQ(dashes[1].front(), (Point{6, 0}));
    EXPECT_EQ(dashes[1].back(), (Point{7, 0}));
    EXPECT_EQ(dashes[2].front(), (Point{0, 10}));
    EXPECT_EQ(dashes[2].back(), (Point{4, 10}));
    EXPECT_EQ(dashes[3].front(), (Point{6, 10}));
}

TEST(Path, DashingContinuesAcrossCornersOfOneSubpath) {
    Path p;
    p.moveTo({0, 0});
    p.lineTo({3, 0});
    p.lineTo({3, 3});
    const auto dashes = subpaths(p.dashed({4, 10}));
    ASSERT_EQ(dashes.size(), 1u);
    ASSERT_EQ(dashes[0].size(), 3u);
    EXPECT_EQ(dashes[0][1], (Point{3, 0}));
    EXPECT_EQ(dashes[0][2], (Point{3, 1}));
}

TEST(Path, EmptyOrInvalidPatternLeavesThePathAlone) {
    Path p;
    p.moveTo({0, 0});
    p.lineTo({5, 5});
    EXPECT_EQ(p.dashed({}), p);
    EXPECT_EQ(p.dashed({0, 0}), p);
    EXPECT_EQ(p.dashed({-1, 2}), p);
}

TEST(Path, ZeroLengthSegmentStaysInThePath) {
    Path p;
    p.moveTo({2, 2});
    p.lineTo({2, 2});
    const auto dashes = subpaths(p.dashed({3, 1}));
    ASSERT_EQ(dashes.size(), 1u);
    EXPECT_EQ(dashes[0].size(), 2u);
}

TEST(Path, CircleAndRoundedRectBounds) {
    EXPECT_EQ(Path::circle({5, 5}, 2).bounds(), (Rect{3, 3, 4, 4}));
    const Path r = Path::roundedRect({0, 0, 10, 4}, 100);  // radius clamps to 2
    EXPECT_EQ(r.bounds(), (Rect{0, 0, 10, 4}));
    EXPECT_EQ(r.elements().back().kind, Kind::Close);
}
