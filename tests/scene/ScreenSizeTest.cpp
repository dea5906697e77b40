// SPDX-License-Identifier: MIT
// Play on screens of every height: the hoop stays tall enough for the ball to pass its net, a
// basket counts once and falls out of the net, and a ball in the net can always be pulled out.
#include <cmath>

#include "tests/scene/SceneFixture.h"

namespace swishy::testing {
namespace {

using platform::Point;
using platform::Size;

// Overlay heights from a small laptop (or a 1080 screen at scale 2) up to 1440, 16:9.
constexpr double kHeights[] = {540, 600, 720, 768, 800, 900, 1080, 1440};

Size wide(double height) { return {std::round(height * 16 / 9), height}; }

class ScreenSizeTest : public SceneTest {
protected:
    // The rim's middle and the net's bottom in scene coordinates.
    Point rimMiddle() const {
        const HoopGeometry& g = *scene->geometry;
        return scene->hoopOrigin + platform::Vector{(g.rimTip().x + g.rimBack().x) / 2, g.rimLineY()};
    }
    double netBottom() const { return scene->hoopOrigin.y + scene->geometry->netBottomTip().y; }

    // Lets the ball go at rest 80 points above the middle of the rim.
    void drop() {
        frames(1);
        scene->ball->setPosition(rimMiddle() + platform::Vector{0, 80});
        ballBody().setVelocity({0, 0});
        ballBody().setAngularVelocity(0);
        scene->wake();
    }
};

TEST_F(ScreenSizeTest, HoopHeightKeepsTheRuleWhereTheBallPassesAndGrowsWhereItWouldNot) {
    const HoopArt& art = Theme::builtInArt();
    // 800 points and up: min(520, 0.52 x height), exactly.
    EXPECT_EQ(HoopScene::hoopHeight(1080, art), 520);
    EXPECT_EQ(HoopScene::hoopHeight(1440, art), 520);
    EXPECT_EQ(HoopScene::hoopHeight(900, art), 0.52 * 900);
    EXPECT_EQ(HoopScene::hoopHeight(800, art), 0.52 * 800);
    // Below that the net's bottom opening is held at the ball's width plus 8 points.
    for (double height : {540.0, 600.0, 720.0, 768.0}) {
        const HoopGeometry g{.art = art, .height = HoopScene::hoopHeight(height, art), .origin = {0, 0}, .flipped = false};
        EXPECT_NEAR(g.netBottomBack().x - g.netBottomTip().x, 2 * HoopScene::ballRadius + 8, 1e-9) << height;
    }
}

TEST_F(ScreenSizeTest, BallDroppedOverTheRimScoresOnceAndLeavesTheNetWithinTwoSeconds) {
    for (double height : kHeights) {
        SCOPED_TRACE(::testing::Message() << "height " << height);
        settings = {};
        present(wide(height));
        drop();
        int out = -1;
        for (int frame = 0; frame < 120 && out < 0; ++frame) {
            frames(1);
            if (ballAt().y + HoopScene::ballRadius < netBottom()) out = frame;
        }
        EXPECT_GE(out, 0) << "still in the net after 2 s, at " << ballAt().x << "," << ballAt().y;
        frames(120);
        EXPECT_EQ(scene->score, 1);
    }
}

TEST_F(ScreenSizeTest, BallInTheNetFollowsThePointerOutAtAnyMoment) {
    for (double height : kHeights) {
        for (int delay = 0; delay <= 100; delay += 10) {
            SCOPED_TRACE(::testing::Message() << "height " << height << ", grabbed " << delay << " frames after the drop");
            settings = {};
            present(wide(height));
            drop();
            frames(delay);
            scene->mouseDown(ballAt());
            ASSERT_TRUE(scene->draggingBall);
            const Point above = rimMiddle() + platform::Vector{0, 160};
            scene->mouseDragged(above);
            frames(90);
            EXPECT_LT(platform::distance(ballAt(), above), 30) << "ball at " << ballAt().x << "," << ballAt().y;
            scene->mouseUp(above);
        }
    }
}

}  // namespace
}  // namespace swishy::testing
