// SPDX-License-Identifier: MIT
// The pieces' windows against a real frame: every pixel the frame draws lies in some piece (a
// pixel outside would never show), the grab areas take clicks, and the pieces leave most of the
// hoop's bounding box to the windows beneath (a click there must reach them). Real textures,
// real frames drawn by the same painter the overlay uses.
#include <gtest/gtest.h>

#include <algorithm>

#include <QGuiApplication>
#include <QImage>

#include "main/app/OverlayGeometry.h"
#include "main/app/PieceLayout.h"
#include "main/scene/SceneCommands.h"
#include "platform/render/FramePainter.h"
#include "tests/reliability/SceneStage.h"

namespace swishy {
namespace {

using platform::PixelRect;

bool inAny(const std::vector<PixelRect>& rects, int x, int y) {
    return std::any_of(rects.begin(), rects.end(), [&](const PixelRect& r) { return r.contains(x, y); });
}

long area(const std::vector<PixelRect>& rects, const PixelRect& within) {
    long n = 0;
    for (int y = within.y; y < within.y + within.height; ++y)
        for (int x = within.x; x < within.x + within.width; ++x) n += inAny(rects, x, y);
    return n;
}

struct Frame {
    QImage pixels;
    std::vector<PixelRect> pieces;
};

Frame draw(reliability::Stage& stage) {
    const platform::Size size = stage.scene()->size();
    Frame f{QImage(int(size.width), int(size.height), QImage::Format_ARGB32_Premultiplied),
            overlayPieces(*stage.scene(), size)};
    f.pixels.fill(Qt::transparent);
    platform::FramePainter painter;
    painter.beginFrame();
    painter.drawInto(f.pixels, *stage.scene(), f.pixels.rect());
    return f;
}

long drawnPixels(const QImage& image) {
    long n = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) n += qAlpha(row[x]) > 0;
    }
    return n;
}

// Drawn pixels outside every piece.
std::vector<std::pair<int, int>> uncovered(const Frame& f) {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < f.pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(f.pixels.constScanLine(y));
        for (int x = 0; x < f.pixels.width(); ++x)
            if (qAlpha(row[x]) > 0 && !inAny(f.pieces, x, y)) out.push_back({x, y});
    }
    return out;
}

class PieceLayoutTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "piece-layout-test";
        static char* argv[] = {name, nullptr};
        if (!qGuiApp) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            new QGuiApplication(argc, argv);
        }
    }
};

TEST_F(PieceLayoutTest, EveryDrawnPixelIsInAPieceAndTheGrabAreasTakeClicks) {
    // At rest, with the stand, without it, flipped, in another theme, and mid-flight over the hoop.
    struct Case {
        const char* what;
        void (*setUp)(reliability::Stage&);
    };
    const Case cases[] = {
        {"at rest", [](reliability::Stage& s) { s.steps(240); }},
        {"no stand", [](reliability::Stage& s) { SceneCommands::toggleStand(*s.scene()); s.steps(30); }},
        {"flipped", [](reliability::Stage& s) { SceneCommands::flipHoop(*s.scene()); s.steps(30); }},
        {"game boy", [](reliability::Stage& s) { SceneCommands::pickTheme(*s.scene(), "gameboy"); s.steps(30); }},
        {"ball over the hoop",
         [](reliability::Stage& s) {
             HoopScene& scene = *s.scene();
             scene.ball->setPosition(scene.hoopRoot->position() + platform::Vector{40, 330});
             s.steps(6);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reliability::Stage stage;
        c.setUp(stage);
        const Frame f = draw(stage);
        ASSERT_FALSE(f.pieces.empty());
        ASSERT_GT(drawnPixels(f.pixels), 10000) << "the hoop and the ball are drawn";
        const auto missing = uncovered(f);
        EXPECT_TRUE(missing.empty()) << missing.size() << " drawn pixels outside every piece, the first at "
                                     << missing.front().first << "," << missing.front().second;
        const platform::Size size = stage.scene()->size();
        for (const PixelRect& grab : grabAreaPixels(*stage.scene(), size, 1))
            for (int y = grab.y; y < grab.y + grab.height; ++y)
                for (int x = grab.x; x < grab.x + grab.width; ++x)
                    ASSERT_TRUE(inAny(f.pieces, x, y)) << "grab pixel " << x << "," << y << " takes no click";
    }
}

TEST_F(PieceLayoutTest, TheHoopsEmptyCornersAreLeftToTheWindowsBeneath) {
    reliability::Stage stage;
    stage.steps(240);
    const Frame f = draw(stage);
    // The hoop's box: everything but the ball's piece (the first).
    PixelRect box;
    for (std::size_t i = 1; i < f.pieces.size(); ++i) box = box.united(f.pieces[i]);
    std::vector<PixelRect> hoop(f.pieces.begin() + 1, f.pieces.end());
    const long taken = area(hoop, box);
    const long all = long(box.width) * box.height;
    // The stand's picture alone spans the whole box; its clear corners must not take clicks.
    EXPECT_LT(double(taken) / all, 0.6) << taken << " of " << all << " pixels of the hoop's box take clicks";
    // Few windows: each is a window the compositor keeps.
    EXPECT_LE(f.pieces.size(), 16u);
}

TEST_F(PieceLayoutTest, ThePiecesFollowWhatMovesAndTheBallStaysFirst) {
    reliability::Stage stage;
    stage.steps(240);
    const auto before = overlayPieces(*stage.scene(), stage.scene()->size());
    const platform::Point ball = stage.scene()->ball->position();
    stage.scene()->ball->setPosition(ball + platform::Vector{300, 400});
    const auto after = overlayPieces(*stage.scene(), stage.scene()->size());
    ASSERT_EQ(before.size(), after.size());
    EXPECT_EQ(after[0].x - before[0].x, 300);
    EXPECT_EQ(after[0].y - before[0].y, -400);
    for (std::size_t i = 1; i < before.size(); ++i) EXPECT_EQ(before[i], after[i]) << "piece " << i;
}

}  // namespace
}  // namespace swishy
