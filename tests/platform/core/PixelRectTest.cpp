// SPDX-License-Identifier: MIT
// Whole-pixel rectangles: scaled from logical to device pixels, every pixel the rectangle touches
// is in the result, and no more.
#include "platform/core/PixelRect.h"

#include <gtest/gtest.h>

using platform::PixelRect;

TEST(PixelRect, ScaledOutCoversEveryDevicePixelItTouches) {
    struct Case {
        PixelRect logical;
        double scale;
        PixelRect device;
    };
    const Case cases[] = {
        {{3, 4, 10, 20}, 1, {3, 4, 10, 20}},
        {{3, 4, 10, 20}, 2, {6, 8, 20, 40}},
        {{3, 3, 1, 1}, 1.5, {4, 4, 2, 2}},  // 4.5 .. 6 grows to 4 .. 6
        {{1, 1, 1, 1}, 1.25, {1, 1, 2, 2}},  // 1.25 .. 2.5 grows to 1 .. 3
        {{0, 0, 0, 5}, 2, {0, 0, 0, 10}},    // empty stays empty
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.logical.scaledOut(c.scale), c.device) << c.logical.x << "," << c.logical.y << " x" << c.scale;
}
