#include "platform/core/Geometry.h"

#include <gtest/gtest.h>

using platform::Point;
using platform::Rect;

TEST(Rect, ContainsMinimumEdgesButNotMaximumEdges) {
    const Rect r{10, 20, 30, 40};
    struct Case {
        Point p;
        bool inside;
    };
    const Case cases[] = {
        {{10, 20}, true},   {{10, 59.999}, true}, {{39.999, 20}, true}, {{40, 30}, false},
        {{20, 60}, false},  {{9.999, 30}, false}, {{20, 19.999}, false}, {{25, 40}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(r.contains(c.p), c.inside) << c.p.x << "," << c.p.y;
}

TEST(Rect, AccessorsAreStandardisedForNegativeSizes) {
    const Rect r{40, 60, -30, -40};
    EXPECT_DOUBLE_EQ(r.minX(), 10);
    EXPECT_DOUBLE_EQ(r.maxX(), 40);
    EXPECT_DOUBLE_EQ(r.minY(), 20);
    EXPECT_DOUBLE_EQ(r.maxY(), 60);
    EXPECT_DOUBLE_EQ(r.width(), 30);
    EXPECT_DOUBLE_EQ(r.height(), 40);
    EXPECT_EQ(r.standardized(), (Rect{10, 20, 30, 40}));
    EXPECT_TRUE(r.contains({10, 20}));
    EXPECT_FALSE(r.contains({40, 20}));
}

TEST(Rect, UnionAndInset) {
    const Rect a{0, 0, 10, 10};
    const Rect b{20, -5, 5, 5};
    EXPECT_EQ(a.united(b), (Rect{0, -5, 25, 15}));
    EXPECT_EQ(b.united(a), (Rect{0, -5, 25, 15}));
    EXPECT_EQ(a.insetBy(2, 3), (Rect{2, 3, 6, 4}));
    EXPECT_EQ(a.insetBy(-8, -8), (Rect{-8, -8, 26, 26}));
    EXPECT_TRUE(a.intersects(Rect{9, 9, 5, 5}));
    EXPECT_FALSE(a.intersects(Rect{10, 0, 5, 5}));
}

TEST(Vector, ArithmeticAndLength) {
    const Point p{1, 2};
    const Point q = p + platform::Vector{3, 4};
    EXPECT_EQ(q, (Point{4, 6}));
    EXPECT_DOUBLE_EQ((q - p).length(), 5);
    EXPECT_DOUBLE_EQ(platform::distance(p, q), 5);
}
