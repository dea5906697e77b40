// SPDX-License-Identifier: MIT
// The textured ball turning: each turn of the pixel-art picture stays a round, crisp ball, drawn
// square to the screen, with its seams whole, whatever the ball's rotation. Checks the drawn
// pixels.
#include <gtest/gtest.h>

#include <QImage>

#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "main/art/Art.h"
#include "main/art/PixelRotation.h"
#include "main/model/Theme.h"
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

// The drawn ball read back one art pixel at a time, at the middle of each (the picture is drawn
// square to the screen in whole art pixels): row by row, clear where nothing is drawn.
struct ArtGrid {
    int side = 0;
    std::vector<QRgb> cells;
    QRgb at(int x, int y) const { return x < 0 || y < 0 || x >= side || y >= side ? 0 : cells[std::size_t(y * side + x)]; }
    bool clear(int x, int y) const { return qAlpha(at(x, y)) <= 127; }
};

ArtGrid readBack(const QImage& image, int artSide) {
    ArtGrid grid{artSide, {}};
    const double left = kSide / 2 - kRadius, cell = 2 * kRadius / artSide;
    for (int j = 0; j < artSide; ++j)
        for (int i = 0; i < artSide; ++i) {
            const QRgb p = image.pixel(int(left + (i + 0.5) * cell), int(left + (j + 0.5) * cell));
            grid.cells.push_back(qAlpha(p) > 127 ? p : 0);
        }
    return grid;
}

// What the seams of one picture look like, for comparing turns with the art.
struct SeamShape {
    int pixels = 0;      // seam pixels
    int groups = 0;      // groups of seam pixels joined through their eight neighbours
    int looseEnds = 0;   // seam pixels with at most one seam neighbour and neither the outline nor
                         // the disc's edge beside them: where a seam has broken off
    int clumps = 0;      // 2 x 2 squares all of seam: where a seam is no longer one pixel thin
};

// The seams are the pixels of the seam colour; the outline, drawn in the colour next to it in
// darkness, is what a seam may end on.
SeamShape seamShape(const ArtGrid& g, QRgb seam, QRgb outline) {
    const auto isSeam = [&](int x, int y) { return !g.clear(x, y) && g.at(x, y) == seam; };
    SeamShape s;
    std::set<std::pair<int, int>> unseen;
    for (int y = 0; y < g.side; ++y)
        for (int x = 0; x < g.side; ++x) {
            if (!isSeam(x, y)) continue;
            ++s.pixels;
            unseen.insert({x, y});
            int neighbours = 0;
            bool onOutline = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (dx == 0 && dy == 0) continue;
                    neighbours += isSeam(x + dx, y + dy);
                    onOutline = onOutline || g.clear(x + dx, y + dy) || g.at(x + dx, y + dy) == outline;
                }
            if (neighbours <= 1 && !onOutline) ++s.looseEnds;
            if (isSeam(x + 1, y) && isSeam(x, y + 1) && isSeam(x + 1, y + 1)) ++s.clumps;
        }
    while (!unseen.empty()) {
        ++s.groups;
        std::vector<std::pair<int, int>> todo{*unseen.begin()};
        unseen.erase(unseen.begin());
        while (!todo.empty()) {
            const auto [x, y] = todo.back();
            todo.pop_back();
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (auto it = unseen.find({x + dx, y + dy}); it != unseen.end()) {
                        todo.push_back(*it);
                        unseen.erase(it);
                    }
        }
    }
    return s;
}

// The art's seam and outline colours: its darkest colour draws the outline, the next darkest,
// used only inside it, the seams. Read from the art as drawn unturned.
std::pair<QRgb, QRgb> seamAndOutlineColours(const ArtGrid& unturned) {
    std::set<QRgb> inside, edge;
    for (int y = 0; y < unturned.side; ++y)
        for (int x = 0; x < unturned.side; ++x) {
            if (unturned.clear(x, y)) continue;
            const bool onEdge = unturned.clear(x - 1, y) || unturned.clear(x + 1, y) || unturned.clear(x, y - 1) ||
                                unturned.clear(x, y + 1);
            (onEdge ? edge : inside).insert(unturned.at(x, y));
        }
    const auto darkness = [](QRgb c) { return 0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c); };
    const auto darkest = [&](const std::set<QRgb>& colours) {
        QRgb best = *colours.begin();
        for (QRgb c : colours)
            if (darkness(c) < darkness(best)) best = c;
        return best;
    };
    return {darkest(inside), darkest(edge)};
}

// Every one of the 72 turns, as drawn, keeps the art's seams: as many seam pixels within a fifth
// (a line turned off the pixel grid has fewer or more pixels than along it: a 45-degree line of
// the same length has 1/sqrt(2) as many), one group as in the art, no end that has broken off,
// and one pixel thin everywhere. In the Classic colours and in themes that recolour the art with
// blended ramps; Game Boy's four flat shades draw the outline and the seams in one colour, so
// its seams cannot be told from its outline by colour and it is not in the table.
TEST(BallTurn, EveryTurnKeepsTheSeamsWholeAndOnePixelThin) {
    const auto plain = ballArt();
    ASSERT_TRUE(plain);
    const int side = plain->bitmap().width;
    for (const char* themeId : {"sor", "noir", "vapor", "blueprint"}) {
        SCOPED_TRACE(themeId);
        const Theme& theme = Theme::named(themeId);
        const auto art = theme.palette ? platform::Texture::make(*theme.palette->apply(plain->bitmap())) : plain;
        const ArtGrid unturned = readBack(drawn(art, 0), side);
        const auto [seam, outline] = seamAndOutlineColours(unturned);
        ASSERT_NE(seam, outline);
        const SeamShape original = seamShape(unturned, seam, outline);
        ASSERT_EQ(original.groups, 1);
        ASSERT_EQ(original.looseEnds, 0);
        ASSERT_EQ(original.clumps, 0);
        ASSERT_GT(original.pixels, 30);

        for (int k = 0; k < 72; ++k) {
            SCOPED_TRACE(::testing::Message() << "turn " << k << " (" << 5 * k << " degrees)");
            const SeamShape turned = seamShape(readBack(drawn(art, k * 2 * kPi / 72), side), seam, outline);
            EXPECT_GE(turned.pixels, 0.8 * original.pixels);
            EXPECT_LE(turned.pixels, 1.2 * original.pixels);
            EXPECT_EQ(turned.groups, original.groups);
            EXPECT_EQ(turned.looseEnds, 0);
            EXPECT_EQ(turned.clumps, 0);
        }
    }
}

// A square picture turns a quarter exactly, so each turn a quarter on from another is that turn
// moved pixel for pixel, anticlockwise on screen: a pixel at (x, y) goes to (y, side - 1 - x).
TEST(PixelRotation, TurnsAQuarterApartAreExactQuarterTurns) {
    const auto art = ballArt();
    ASSERT_TRUE(art);
    const platform::Bitmap& b = art->bitmap();
    const std::vector<platform::Bitmap> turns = pixelArtTurns(b, 72);
    ASSERT_EQ(turns.size(), 72u);
    EXPECT_EQ(turns[0].pixels, b.pixels) << "the turn by nothing is the art";
    const int n = b.width;
    for (int k = 0; k + 18 < 72; ++k) {
        SCOPED_TRACE(k);
        bool exact = true;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                exact = exact && std::equal(turns[std::size_t(k)].pixel(x, y), turns[std::size_t(k)].pixel(x, y) + 4,
                                            turns[std::size_t(k + 18)].pixel(y, n - 1 - x));
        EXPECT_TRUE(exact);
    }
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
