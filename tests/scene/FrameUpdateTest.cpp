// SPDX-License-Identifier: MIT
// The per-frame step: time steps, the tether spring and its drawing, squash, lost balls, rest.
#include <cmath>

#include "main/art/Art.h"
#include "main/scene/SceneCommands.h"
#include "tests/scene/SceneFixture.h"

namespace swishy::testing {
namespace {

using platform::Point;
using platform::Vector;

constexpr double kLongestTetherStep = 0.022222222222222223;

TEST_F(SceneTest, BallSettlesOnTheFloorAndTheViewPausesAfterMoreThanIdleDelayOfRest) {
    HoopScene& s = present();
    frames(300);
    EXPECT_NEAR(ballAt().y, 26, 1.5);  // the engine keeps a thin skin between the shapes
    EXPECT_LT(ballBody().velocity().length(), 6);

    // Again from the start, frame by frame: the pause comes on the first frame whose rest time
    // exceeds 1.6 s, not before.
    HoopScene& fresh = present();
    double before = 0;
    int ran = 0;
    for (; ran < 600 && !view->isPaused(); ++ran) {
        before = fresh.restedFor;
        frames(1);
    }
    ASSERT_TRUE(view->isPaused());
    EXPECT_GT(fresh.restedFor, HoopScene::idleDelay);
    EXPECT_LE(before, HoopScene::idleDelay);
    EXPECT_FALSE(fresh.isPaused()) << "only the view pauses";
    (void)s;

    const long long framesRun = view->framesRun();
    const Point resting = ballAt();
    frames(120);
    EXPECT_EQ(view->framesRun(), framesRun);
    EXPECT_EQ(ballAt(), resting);
}

TEST_F(SceneTest, TetherSpringUsesAZeroStepAfterWakeAndCapsLateFrames) {
    struct Case {
        const char* what;
        double slack;
        const char* air;
        Vector start;
        double stiffness, damping;
    };
    const Case cases[] = {
        {"normal", 0, "medium", {0, 0}, 140, 6},
        {"slack after a bounce", 0.1, "medium", {0, 0}, 14, 6},
        {"high air damps the tether more", 0, "high", {50, -20}, 140, 6 * 1.65},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HoopScene& s = present();
        SceneCommands::pickAir(s, c.air);
        s.mouseDown(ballAt());  // wakes: the next update has no previous frame
        ASSERT_TRUE(s.draggingBall);
        s.mouseDragged(ballAt() + Vector{100, 40});
        ballBody().setVelocity(c.start);
        s.tetherSlack = c.slack;

        s.update(5000);
        EXPECT_EQ(ballBody().velocity(), c.start) << "no pull on the first frame after wake";

        // A frame a whole second late pulls for 1/45 s only.
        s.update(5001);
        const double h = kLongestTetherStep;
        const double vx = c.start.dx + (c.stiffness * 100 - c.damping * c.start.dx) * h;
        const double vy = c.start.dy + (c.stiffness * 40 - c.damping * c.start.dy) * h;
        EXPECT_NEAR(ballBody().velocity().dx, vx, 1e-9);
        EXPECT_NEAR(ballBody().velocity().dy, vy, 1e-9);
        EXPECT_NEAR(s.tetherSlack, 0, 1e-12) << "slack counts down by the whole frame time";
    }
}

TEST_F(SceneTest, TetherIsDrawnFromThePointerToTheBallByItsLength) {
    struct Case {
        double length;
        bool hidden;
        double stretch;
    };
    const Case cases[] = {
        {9.99, true, 9.99 / 260},
        {10, false, 10.0 / 260},
        {130, false, 0.5},
        {260, false, 1},
        {400, false, 1},
    };
    HoopScene& s = present();
    const Point ball = ballAt();
    s.mouseDown(ball);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const Point pointer = ball + Vector{0, c.length};
        s.mouseDragged(pointer);
        s.update(100);  // the same timestamp twice: a zero step, nothing moves
        s.update(100);
        EXPECT_EQ(s.tether->isHidden(), c.hidden);
        EXPECT_NEAR(s.tetherStretch, c.stretch, 1e-12);
        EXPECT_NEAR(s.tether->lineWidth, 5 - 3.2 * c.stretch, 1e-12);
        const platform::Color stroke = s.tether->strokeColor;
        EXPECT_EQ(stroke.withAlpha(1), Art::orangeHi.withAlpha(1));
        EXPECT_NEAR(stroke.a, 0.25 + 0.5 * c.stretch, 1e-12);
        ASSERT_EQ(s.tether->path.elements().size(), 2u);
        EXPECT_EQ(s.tether->path.elements()[0].p, pointer);
        EXPECT_EQ(s.tether->path.elements()[1].p, ball);
        // A held ball grows with the stretch, up to 8 %.
        EXPECT_NEAR(s.ball->xScale(), 1 + 0.08 * c.stretch, 1e-12);
        EXPECT_NEAR(s.ball->yScale(), 1 + 0.08 * c.stretch, 1e-12);
    }
    s.mouseUp(ball + Vector{0, 400});
    EXPECT_TRUE(s.tether->isHidden());
    EXPECT_EQ(s.tetherStretch, 0);
}

TEST_F(SceneTest, SquashRelaxesOverAFifthOfASecond) {
    HoopScene& s = present();
    s.update(100);
    s.squash = 1;
    s.update(100.08);
    EXPECT_NEAR(s.squash, 0.5, 1e-9);
    EXPECT_NEAR(s.ball->xScale(), 1.11, 1e-9);
    EXPECT_NEAR(s.ball->yScale(), 0.89, 1e-9);
    s.update(100.5);
    EXPECT_EQ(s.squash, 0);
    EXPECT_EQ(s.ball->xScale(), 1);
    EXPECT_EQ(s.ball->yScale(), 1);
}

TEST_F(SceneTest, BallBeyondTheMarginIsRespawnedAndOneAboveTheScreenIsNot) {
    struct Case {
        Point at;
        bool lost;
    };
    const Case cases[] = {
        {{-200, 500}, false},  {{-200.5, 500}, true}, {{2120, 500}, false}, {{2120.5, 500}, true},
        {{800, -200}, false},  {{800, -200.5}, true}, {{800, 50000}, false},
    };
    HoopScene& s = present();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.at.x << "," << c.at.y);
        s.resetBall();
        s.ball->setPosition(c.at);
        ballBody().setVelocity({30, -40});
        s.update(200);
        if (c.lost) {
            EXPECT_EQ(ballAt(), (Point{420, 28}));
            EXPECT_EQ(ballBody().velocity(), (Vector{0, 0}));
        } else {
            EXPECT_EQ(ballAt(), c.at);
        }
    }

    // Through the real frame cycle as well.
    s.ball->setPosition({2200, 600});
    frames(1);
    EXPECT_NEAR(ballAt().x, 420, 1e-9);
    EXPECT_NEAR(ballAt().y, 28, 1);
}

TEST_F(SceneTest, RestIsCountedOnlyWhileNothingIsDragged) {
    HoopScene& s = present();
    ASSERT_TRUE(runUntilPaused());
    const platform::Rect board = s.geometry->backboardRect().offsetBy(s.hoopOrigin - Point{});
    s.mouseDown(board.center());
    ASSERT_TRUE(s.draggingHoop);
    EXPECT_FALSE(view->isPaused());
    frames(200);
    EXPECT_FALSE(view->isPaused());
    EXPECT_EQ(s.restedFor, 0);

    // A still frame right after wake adds no rest time.
    s.mouseUp(board.center());
    s.wake();
    s.update(300);
    EXPECT_EQ(s.restedFor, 0);
    s.update(300.5);
    EXPECT_NEAR(s.restedFor, 0.5, 1e-12);
}

}  // namespace
}  // namespace swishy::testing
