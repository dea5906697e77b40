// SPDX-License-Identifier: MIT
// Rectangles derived from the hoop's proportions: bodies, grab areas, bounds and the sensor.
#include "main/model/HoopGeometry.h"

#include <gtest/gtest.h>

#include "main/model/Theme.h"

namespace swishy {
namespace {

using platform::Point;
using platform::Rect;

constexpr double kHeight = 520;
constexpr double kW = 0.435 * kHeight;  // 226.2
constexpr double kTol = 1e-9;

HoopGeometry builtIn(bool flipped = false, Point origin = {0, 0}) {
    return {.art = Theme::builtInArt(), .height = kHeight, .origin = origin, .flipped = flipped};
}

void expectRect(const Rect& actual, double x, double y, double w, double h, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(actual.minX(), x, kTol);
    EXPECT_NEAR(actual.minY(), y, kTol);
    EXPECT_NEAR(actual.width(), w, kTol);
    EXPECT_NEAR(actual.height(), h, kTol);
}

void expectSameRect(const Rect& actual, const Rect& expected, const char* what) {
    expectRect(actual, expected.minX(), expected.minY(), expected.width(), expected.height(), what);
}

// Every rectangle the geometry derives, in a fixed order, for comparisons.
std::vector<Rect> allRects(const HoopGeometry& g) {
    const auto grab = g.grabRects();
    return {grab[0], grab[1], grab[2], g.contentBounds(false), g.contentBounds(true), g.scoreSensorRect()};
}

TEST(HoopGeometry, GrabRectsAreBasePoleBackboardInThatOrder) {
    const auto rects = builtIn().grabRects();
    expectRect(rects[0], 0.711 * kW, 0, (0.998 - 0.711) * kW, 0.03 * kHeight, "base");
    expectRect(rects[1], (0.8545 - 0.0625) * kW, 0, 0.125 * kW, 0.9 * kHeight, "pole");
    expectRect(rects[2], 0.52 * kW, 0.69 * kHeight, 0.159 * kW, (0.98 - 0.69) * kHeight, "backboard");
}

TEST(HoopGeometry, FlippedBaseIsMirroredAboutTheBoxCentre) {
    const Rect base = builtIn(true).grabRects()[0];
    EXPECT_NEAR(base.minX(), (1 - 0.998) * kW, kTol);
    EXPECT_NEAR(base.maxX(), (1 - 0.711) * kW, kTol);
    EXPECT_GE(base.size.width, 0);
}

TEST(HoopGeometry, ScoreSensorIsTheMiddleHalfOfTheRimSpanJustBelowTheRim) {
    const double tip = 0.045 * kW, back = 0.52 * kW;
    const Rect sensor = builtIn().scoreSensorRect();
    expectRect(sensor, tip + 0.25 * (back - tip), (0.707 - 0.055) * kHeight, 0.5 * (back - tip), 6.24, "unflipped");

    const Rect flipped = builtIn(true).scoreSensorRect();
    expectRect(flipped, kW - sensor.maxX(), sensor.minY(), sensor.width(), sensor.height(), "flipped");
    EXPECT_NEAR(flipped.midX(), kW - sensor.midX(), kTol);
}

TEST(HoopGeometry, ContentBoundsWithoutStandStopAtTheNetsPaddedBottom) {
    const double r = 0.022 * kHeight;
    const double netBottom = 0.707 * kHeight - 0.115 * kHeight - r;
    const double top = 0.98 * kHeight;             // backboard top
    const double left = 0.045 * kW - r;            // rim tip, padded
    const double right = (0.52 + 0.159) * kW;      // backboard's far edge
    expectRect(builtIn().contentBounds(false), left, netBottom, right - left, top - netBottom, "no stand");
    // With the stand the base reaches the box bottom and furthest right.
    expectRect(builtIn().contentBounds(true), left, 0, 0.998 * kW - left, top, "stand");
    // Flipped: the same areas mirrored.
    expectRect(builtIn(true).contentBounds(false), kW - right, netBottom, right - left, top - netBottom, "flipped");
    expectRect(builtIn(true).contentBounds(true), (1 - 0.998) * kW, 0, 0.998 * kW - left, top, "flipped stand");
}

TEST(HoopGeometry, OriginShiftsEveryRectangle) {
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped ? "flipped" : "unflipped");
        const auto atZero = allRects(builtIn(flipped));
        const auto shifted = allRects(builtIn(flipped, {10, 20}));
        for (std::size_t i = 0; i < atZero.size(); ++i)
            expectSameRect(shifted[i], atZero[i].offsetBy({10, 20}), "rect");
    }
}

TEST(HoopGeometry, MirroringTwiceGivesBackTheRectangles) {
    for (Point origin : {Point{0, 0}, Point{10, 20}}) {
        const HoopGeometry plain = builtIn(false, origin);
        const HoopGeometry flipped = builtIn(true, origin);
        const auto a = allRects(plain);
        const auto b = allRects(flipped);
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_NE(a[i].minX(), b[i].minX()) << "rect " << i << " is not mirrored";
            expectSameRect(flipped.mirrored(b[i]), a[i], "mirrored back");
        }
    }
}

TEST(HoopGeometry, RimEndsAndNetCornersHangFromTheRimLine) {
    const double tip = 0.045 * kW, back = 0.52 * kW, rimLine = 0.707 * kHeight;
    const double inset = 0.3 * (back - tip) / 2, bottom = rimLine - 0.115 * kHeight;
    struct Case {
        bool flipped;
        Point origin;
    };
    for (const Case& c : {Case{false, {0, 0}}, Case{true, {0, 0}}, Case{false, {10, 20}}, Case{true, {10, 20}}}) {
        SCOPED_TRACE(testing::Message() << "flipped " << c.flipped << " origin " << c.origin.x << "," << c.origin.y);
        const HoopGeometry g = builtIn(c.flipped, c.origin);
        // Unflipped x measured from the origin, mirrored about the box's centre line when flipped.
        const auto at = [&](double x) { return c.origin.x + (c.flipped ? kW - x : x); };
        EXPECT_NEAR(g.rimLineY(), c.origin.y + rimLine, kTol);
        EXPECT_NEAR(g.rimTip().x, at(tip), kTol);
        EXPECT_NEAR(g.rimBack().x, at(back), kTol);
        EXPECT_EQ(g.rimTip().y, g.rimLineY());
        EXPECT_EQ(g.rimBack().y, g.rimLineY());
        EXPECT_NEAR(g.netDropHeight(), 0.115 * kHeight, kTol);
        EXPECT_NEAR(g.netBottomTip().x, at(tip + inset), kTol);
        EXPECT_NEAR(g.netBottomBack().x, at(back - inset), kTol);
        EXPECT_NEAR(g.netBottomTip().y, c.origin.y + bottom, kTol);
        EXPECT_NEAR(g.netBottomBack().y, c.origin.y + bottom, kTol);
        EXPECT_NEAR(g.mirroredX(c.origin.x + tip), at(tip), kTol);
    }
}

TEST(HoopGeometry, XMirrorsFractionsAboutTheCentreLine) {
    EXPECT_NEAR(builtIn(false, {10, 20}).x(0.045), 10 + 0.045 * kW, kTol);
    EXPECT_NEAR(builtIn(true, {10, 20}).x(0.045), 10 + kW - 0.045 * kW, kTol);
    EXPECT_NEAR(builtIn(true, {10, 20}).y(0.707), 20 + 0.707 * kHeight, kTol);
}

}  // namespace
}  // namespace swishy
