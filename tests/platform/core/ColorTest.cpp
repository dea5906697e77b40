#include "platform/core/Color.h"

#include <gtest/gtest.h>

using platform::Color;

TEST(Color, GreyIsEqualComponents) {
    EXPECT_EQ(Color::grey(0.3), Color::srgb(0.3, 0.3, 0.3));
    EXPECT_EQ(Color::grey(1.0, 0.16), Color::srgb(1, 1, 1, 0.16));
}

TEST(Color, BlendMovesEachComponentByTheFraction) {
    const Color c = Color::srgb(0.5, 1.0, 0.0).blended(0.16, Color::black());
    EXPECT_DOUBLE_EQ(c.r, 0.5 * 0.84);
    EXPECT_DOUBLE_EQ(c.g, 0.84);
    EXPECT_DOUBLE_EQ(c.b, 0.0);
    EXPECT_DOUBLE_EQ(c.a, 1.0);
    const Color w = Color::srgb(0.0, 0.5, 1.0).blended(0.1, Color::white());
    EXPECT_DOUBLE_EQ(w.r, 0.1);
    EXPECT_DOUBLE_EQ(w.g, 0.55);
    EXPECT_DOUBLE_EQ(w.b, 1.0);
}

TEST(Color, WithAlphaKeepsTheColour) {
    const Color c = Color::srgb(0.2, 0.4, 0.6).withAlpha(0.25);
    EXPECT_EQ(c, Color::srgb(0.2, 0.4, 0.6, 0.25));
}
