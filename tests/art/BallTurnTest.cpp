// SPDX-License-Identifier: MIT
// The textured ball turning: each turn of the pixel-art picture stays a round, crisp ball, drawn
// square to the screen, whatever the ball's rotation. Checks the drawn pixels.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <numbers>
#include <string>

#include "main/art/Art.h"
#include "main/art/PixelRotation.h"
#include "platform/desktop/QtImageDecoder.h"
#include "platform/render/OffscreenRenderer.h"
#include "platform/scene/Scene.h"

namespace swishy {
namespace {

constexpr double kRadius = 26;
constexpr double kSide = 80;  // the scene; the ball in its middle
constexpr double kPi = std::numbers::pi;

std::shared_ptr<const platform::Texture> ballArt() {
    const auto bitmap = platform::QtImageDecoder().decode(std::string(SWISHY_SOURCE_RESOURCES) + "/ball-sor.png");
    return bitmap ? platform::Texture::make(*bitmap) : nullptr;
}

// The ball turned by `angle` and drawn; `faced` as the scene does it after each physics step.
QImage drawn(const std::shared_ptr<const platform::Texture>& art, double angle, bool faced = true) {
    platform::Scene scene({kSide, kSide});
    auto ball = Art::ball(kRadius, art);
    ball->setPosition({kSide / 2, kSide / 2});
    ball->setZRotation(angle);
    if (faced) Art::faceBall(*ball);
    scene.addChild(ball);
    platform::OffscreenRenderer renderer;
    return renderer.render(scene).convertToFormat(QImage::Format_ARGB32);
}

bool opaque(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)) > 127; }

// Art pixels that break the disc, read from the drawn image at the middle of each art pixel (the
// picture is drawn in whole art pixels, see misaligned): drawn further out than `slack` beyond
// the disc's edge, or missing further than `slack` inside it.
int offDisc(const QImage& image, int artSide, double slack) {
    const double left = kSide / 2 - kRadius, cell = 2 * kRadius / artSide;
    int off = 0;
    for (int j = 0; j < artSide; ++j)
        for (int i = 0; i < artSide; ++i) {
            const double x = left + (i + 0.5) * cell, y = left + (j + 0.5) * cell;
            const double d = std::hypot(x - kSide / 2, y - kSide / 2);
            if (opaque(image, int(x), int(y)) ? d > kRadius + slack : d < kRadius - slack) ++off;
        }
    return off;
}

// Neighbouring drawn pixels inside one art pixel of an upright picture whose colours differ: none
// when the picture is drawn square to the screen, many when the renderer turns it.
int misaligned(const QImage& image, int artSide) {
    const double left = kSide / 2 - kRadius, cell = 2 * kRadius / artSide;
    const auto column = [&](int x) { return int(std::floor((x + 0.5 - left) / cell)); };
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x + 1 < image.width(); ++x)
            if (column(x) == column(x + 1) && image.pixel(x, y) != image.pixel(x + 1, y)) ++n;
    for (int y = 0; y + 1 < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (column(y) == column(y + 1) && image.pixel(x, y) != image.pixel(x, y + 1)) ++n;
    return n;
}

TEST(BallTurn, AtTwentyFourAnglesTheDrawnBallIsACrispDiscWithinOneArtPixel) {
    const auto art = ballArt();
    ASSERT_TRUE(art);
    const double artPixel = 2 * kRadius / art->size().width;
    for (int k = 0; k < 24; ++k) {
        const double angle = k * 2 * kPi / 24 + 0.03 * k;  // off the 5-degree steps as often as on them
        SCOPED_TRACE(::testing::Message() << "angle " << angle * 180 / kPi << " degrees");
        const QImage image = drawn(art, angle);
        EXPECT_EQ(offDisc(image, art->bitmap().width, artPixel), 0);
        EXPECT_EQ(misaligned(image, art->bitmap().width), 0);
    }
    // Turned by the renderer instead, the picture is not drawn in whole art pixels.
    EXPECT_GT(misaligned(drawn(art, 0.4, false), art->bitmap().width), 50);
}

TEST(BallTurn, TurnsFollowTheBallsRotationInFiveDegreeSteps) {
    const auto art = ballArt();
    ASSERT_TRUE(art);
    // One full turn and a bit, both ways: the picture for an angle is the one for the nearest step.
    for (double angle : {0.0, 0.04, 0.05, 1.0, -1.0, 2 * kPi + 0.3, -7.0}) {
        SCOPED_TRACE(angle);
        const double step = std::round(angle / (2 * kPi / 72)) * (2 * kPi / 72);
        EXPECT_EQ(drawn(art, angle), drawn(art, step));
    }
    EXPECT_EQ(drawn(art, 0), drawn(art, 2 * kPi));
}

TEST(PixelRotation, TurnsAnticlockwiseAndKeepsThePalette) {
    // A 4 x 4 picture with one red pixel at the top, left of the middle column pair.
    platform::Bitmap art(4, 4);
    const auto paint = [](platform::Bitmap& b, int x, int y, std::uint8_t r, std::uint8_t g) {
        std::uint8_t* p = b.pixel(x, y);
        p[0] = r, p[1] = g, p[2] = 0, p[3] = 255;
    };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) paint(art, x, y, 0, 200);
    paint(art, 1, 0, 255, 0);
    // A quarter turn anticlockwise on screen takes the top edge to the left edge.
    const platform::Bitmap turned = rotatePixelArt(art, kPi / 2);
    EXPECT_EQ(turned.pixel(0, 2)[0], 255);
    int red = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const std::uint8_t* p = turned.pixel(x, y);
            EXPECT_TRUE((p[0] == 255 && p[1] == 0) || (p[0] == 0 && p[1] == 200)) << x << "," << y;
            red += p[0] == 255;
        }
    EXPECT_EQ(red, 1);
}

TEST(PixelRotation, Scale2xRoundsADiagonalStep) {
    platform::Bitmap art(3, 3);
    const auto set = [&](int x, int y, std::uint8_t v) {
        std::uint8_t* p = art.pixel(x, y);
        p[0] = p[1] = p[2] = v, p[3] = 255;
    };
    // A diagonal edge, lower left dark and upper right light: the step gains an inner corner.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) set(x, y, x >= y ? 255 : 0);
    const platform::Bitmap big = scale2x(art);
    ASSERT_EQ(big.width, 6);
    // The light pixel at (0, 0) sits beside dark (0, 1) below; its lower-left corner stays light
    // because its left neighbour (the edge repeated) is light too.
    EXPECT_EQ(big.pixel(0, 1)[0], 255);
    // The dark pixel at (0, 1): above it light, right of it light: its top-right corner turns light.
    EXPECT_EQ(big.pixel(1, 2)[0], 255);
    EXPECT_EQ(big.pixel(0, 3)[0], 0);
}

}  // namespace
}  // namespace swishy
