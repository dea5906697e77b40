// SPDX-License-Identifier: MIT
// Grabbing, dragging and flinging the ball, moving the hoop, and bouncing.
#include <cmath>

#include "main/scene/SceneCommands.h"
#include "tests/scene/SceneFixture.h"

namespace swishy::testing {
namespace {

using platform::Point;
using platform::Rect;
using platform::Vector;

Rect inScene(const Rect& local, Point origin) { return local.offsetBy(origin - Point{}); }

TEST_F(SceneTest, PressReachesTheBallWithinTheGrabRadiusInclusive) {
    HoopScene& s = present();
    ASSERT_TRUE(runUntilPaused());
    // At the scene origin the distance of a press is exactly its coordinate.
    s.ball->setPosition({0, 0});
    const double r = HoopScene::grabRadius;
    EXPECT_EQ(r, 33.800000000000004);

    const Point beyond{std::nextafter(r, 100.0), 0};
    EXPECT_FALSE(s.canGrab(beyond));
    s.mouseDown(beyond);
    EXPECT_FALSE(s.draggingBall);
    EXPECT_FALSE(s.draggingHoop);
    EXPECT_TRUE(view->isPaused()) << "a press on empty space does not wake";
    EXPECT_EQ(s.cursor, beyond);

    EXPECT_TRUE(s.canGrab({r, 0}));
    s.scoringArmed = false;
    s.mouseDown({r, 0});
    EXPECT_TRUE(s.draggingBall);
    EXPECT_TRUE(s.scoringArmed);
    EXPECT_FALSE(view->isPaused());
}

TEST_F(SceneTest, BallWinsOverTheHoopWhereBothAreWithinReach) {
    HoopScene& s = present();
    const Point board = inScene(s.geometry->backboardRect(), s.hoopOrigin).center();
    s.ball->setPosition(board);
    s.mouseDown(board);
    EXPECT_TRUE(s.draggingBall);
    EXPECT_FALSE(s.draggingHoop);
}

TEST_F(SceneTest, HoopIsGrabbedWithinEightPointsOfItsSolidsOnly) {
    HoopScene& s = present();
    // With the hoop at the scene origin, scene points are hoop points exactly.
    s.hoopOrigin = {0, 0};
    s.hoopRoot->setPosition({0, 0});
    const HoopGeometry& g = *s.geometry;
    const Rect board = g.backboardRect(), pole = g.poleRect();
    const double rimLine = g.y(g.art.rimY);

    struct Case {
        const char* what;
        bool stand;
        Point at;
        bool grabs;
    };
    // The backboard grown by 8 points: its minimum edges are inside, its maximum edges outside.
    const Rect grown = board.insetBy(-8, -8);
    ASSERT_NEAR(grown.minX(), board.minX() - 8, 1e-12);
    ASSERT_NEAR(grown.maxX(), board.maxX() + 8, 1e-12);
    const Case cases[] = {
        {"left margin edge of the backboard", true, {grown.minX(), board.midY()}, true},
        {"just beyond the left margin", true, {board.minX() - 8.01, board.midY()}, false},
        {"right margin edge of the backboard", true, {grown.maxX(), board.midY()}, false},
        {"just inside the right margin", true, {board.maxX() + 7.99, board.midY()}, true},
        {"bottom margin edge of the backboard", true, {board.midX(), grown.minY()}, true},
        {"top margin edge of the backboard", true, {board.midX(), grown.maxY()}, false},
        {"middle of the pole", true, pole.center(), true},
        {"rim tip", true, {g.x(g.art.rimTipX), rimLine}, false},
        {"net", true, {g.x(0.3), rimLine - 30}, false},
        {"pole without the stand", false, pole.center(), false},
        {"backboard without the stand", false, board.center(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (s.showStand != c.stand) s.toggleStand();
        EXPECT_EQ(s.canGrabHoop(c.at), c.grabs);
        EXPECT_EQ(s.canGrab(c.at), c.grabs);
    }
}

TEST_F(SceneTest, HoopDragMovesHoopAndBodiesClampedAndSavesOnRelease) {
    HoopScene& s = present();
    const Point start = s.hoopOrigin;
    const Point grip = inScene(s.geometry->backboardRect(), start).center();
    s.mouseDown(grip);
    ASSERT_TRUE(s.draggingHoop);
    EXPECT_FALSE(s.draggingBall);

    const auto expectHoopAt = [&](Point origin) {
        EXPECT_EQ(s.hoopOrigin, origin);
        EXPECT_EQ(s.hoopRoot->position(), origin);
        ASSERT_EQ(s.hoopBodies.size(), 8u);
        for (const HoopScene::HoopBody& b : s.hoopBodies) {
            const Point at{origin.x + b.local.x, origin.y + b.local.y};
            EXPECT_EQ(b.node->position(), at);
            EXPECT_NEAR(b.node->physicsBody()->position().x, at.x, 1e-6);
            EXPECT_NEAR(b.node->physicsBody()->position().y, at.y, 1e-6);
        }
    };

    s.mouseDragged(grip + Vector{-500, 100});
    EXPECT_NEAR(s.hoopOrigin.x, start.x - 500, 1e-9);
    EXPECT_NEAR(s.hoopOrigin.y, 100, 1e-9);
    expectHoopAt(s.hoopOrigin);
    frames(5);  // static bodies stay where the drag put them
    expectHoopAt(s.hoopOrigin);

    const Rect bounds = s.geometry->contentBounds(true);
    s.mouseDragged(grip + Vector{5000, 5000});
    EXPECT_NEAR(inScene(bounds, s.hoopOrigin).maxX(), 1920, 1e-9);
    EXPECT_NEAR(inScene(bounds, s.hoopOrigin).maxY(), 1080, 1e-9);
    expectHoopAt(s.hoopOrigin);

    s.mouseDragged(grip + Vector{-5000, -5000});
    EXPECT_NEAR(inScene(bounds, s.hoopOrigin).minX(), 0, 1e-9);
    EXPECT_NEAR(inScene(bounds, s.hoopOrigin).minY(), 0, 1e-9);
    expectHoopAt(s.hoopOrigin);
    EXPECT_EQ(settings.writes(), 0) << "nothing is saved during the drag";

    s.mouseUp(s.cursor);
    EXPECT_FALSE(s.draggingHoop);
    EXPECT_EQ(settings.writes(), 6);
    EXPECT_EQ(settings.doubleValue("hoopOriginX"), s.hoopOrigin.x);
    EXPECT_EQ(settings.doubleValue("hoopOriginY"), s.hoopOrigin.y);

    // A ball drag saves nothing.
    s.mouseDown(ballAt());
    ASSERT_TRUE(s.draggingBall);
    s.mouseDragged(ballAt() + Vector{200, 300});
    frames(10);
    s.mouseUp(s.cursor);
    EXPECT_EQ(settings.writes(), 6);
}

// A program that ends mid-drag gets no release: finishing the drag saves the hoop where it is
// drawn; with no hoop held it saves nothing and a ball held stays held.
TEST_F(SceneTest, FinishingAHoopDragSavesWhereTheHoopIs) {
    HoopScene& s = present();
    const Point grip = inScene(s.geometry->backboardRect(), s.hoopOrigin).center();
    s.mouseDown(grip);
    ASSERT_TRUE(s.draggingHoop);
    s.mouseDragged(grip + Vector{-600, 150});
    frames(3);
    ASSERT_EQ(settings.writes(), 0);
    s.finishHoopDrag();
    EXPECT_FALSE(s.draggingHoop);
    EXPECT_EQ(settings.doubleValue("hoopOriginX"), s.hoopOrigin.x);
    EXPECT_EQ(settings.doubleValue("hoopOriginY"), s.hoopOrigin.y);
    EXPECT_EQ(s.hoopRoot->position(), s.hoopOrigin);
    const int saved = settings.writes();
    s.mouseUp(s.cursor);  // a release that still arrives saves nothing more
    s.finishHoopDrag();
    EXPECT_EQ(settings.writes(), saved);

    s.mouseDown(ballAt());
    ASSERT_TRUE(s.draggingBall);
    s.finishHoopDrag();
    EXPECT_TRUE(s.draggingBall);
    EXPECT_EQ(settings.writes(), saved);
}

TEST_F(SceneTest, FlingIsCappedAtMaxSpeedInTheSameDirection) {
    HoopScene& s = present();
    s.mouseDown(ballAt());
    ballBody().setVelocity({3000, 4000});
    s.mouseUp(ballAt());
    EXPECT_NEAR(ballBody().velocity().dx, 1560, 1e-9);
    EXPECT_NEAR(ballBody().velocity().dy, 2080, 1e-9);

    // Exactly the cap is left alone.
    ballBody().setVelocity({0, -2600});
    s.clampBallSpeed();
    EXPECT_EQ(ballBody().velocity(), (Vector{0, -2600}));

    // A real fast drag: the pointer jumps across the screen and is let go.
    s.resetBall();
    frames(2);
    s.mouseDown(ballAt());
    s.mouseDragged({1800, 1000});
    frames(4);
    s.mouseUp({1800, 1000});
    EXPECT_LE(ballBody().velocity().length(), 2600 * (1 + 1e-12));
    EXPECT_GT(ballBody().velocity().length(), 1000);
}

TEST_F(SceneTest, BounceDrivesTheBallDownAndSpinsIt) {
    struct Case {
        const char* air;
        Vector before;
        Vector after;
        double spin;
    };
    const double P = 1250;
    const Case cases[] = {
        {"medium", {0, 0}, {0, -1250}, 3},
        {"medium", {400, -100}, {180, -1250}, -3},
        {"medium", {0, 900}, {0, -(0.45 * P + 900)}, 3},
        {"medium", {0, -900}, {0, -(0.45 * P + 900)}, 3},
        {"medium", {-200, 0}, {-90, -1250}, 3},
        {"high", {0, 0}, {0, -1250 * 0.78}, 3},
        {"low", {0, 0}, {0, -1250 * 1.18}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.air << " " << c.before.dx << "," << c.before.dy);
        HoopScene& s = present();
        SceneCommands::pickAir(s, c.air);
        ASSERT_TRUE(runUntilPaused());
        ballBody().setVelocity(c.before);
        ballBody().setAngularVelocity(1);
        s.scoringArmed = false;
        s.cursor = ballAt() + Vector{10, 10};
        advanceWall(1);

        s.bounceBall();
        EXPECT_NEAR(ballBody().velocity().dx, c.after.dx, 1e-9);
        EXPECT_NEAR(ballBody().velocity().dy, c.after.dy, 1e-9);
        EXPECT_NEAR(ballBody().angularVelocity(), 1 + c.spin, 1e-12);
        EXPECT_EQ(s.lastBounce, wall());
        EXPECT_EQ(s.tetherSlack, 0.22);
        EXPECT_EQ(s.squash, 1);
        EXPECT_TRUE(s.scoringArmed);
        EXPECT_FALSE(view->isPaused());
        EXPECT_FALSE(s.isPaused());
    }
}

TEST_F(SceneTest, BounceCooldownIgnoresRequestsWithinSixHundredthsWithoutRestartingIt) {
    HoopScene& s = present();
    frames(2);
    s.mouseDown(ballAt());
    s.mouseDragged(ballAt() + Vector{300, 0});  // a held ball bounces wherever the pointer is
    s.bounceBall();
    const double first = s.lastBounce;
    ASSERT_EQ(first, wall());

    frames(2);
    const Vector v = ballBody().velocity();
    s.bounceBall();
    EXPECT_EQ(s.lastBounce, first);
    EXPECT_EQ(ballBody().velocity(), v);

    frames(2);  // 4/60 s after the first
    s.bounceBall();
    EXPECT_EQ(s.lastBounce, wall());
    EXPECT_LT(ballBody().velocity().dy, -1000);
}

TEST_F(SceneTest, BounceWithThePointerAwayFromAFreeBallDoesNothing) {
    HoopScene& s = present();
    ASSERT_TRUE(runUntilPaused());
    const Vector v = ballBody().velocity();
    s.cursor = ballAt() + Vector{40, 0};
    advanceWall(1);
    s.bounceBall();
    EXPECT_TRUE(view->isPaused());
    EXPECT_EQ(s.lastBounce, 0);
    EXPECT_EQ(ballBody().velocity(), v);
    EXPECT_EQ(s.squash, 0);
}

TEST_F(SceneTest, SecondaryAndOtherButtonsBounceUnderThePointer) {
    for (auto press : {&HoopScene::rightMouseDown, &HoopScene::otherMouseDown}) {
        HoopScene& s = present();
        ASSERT_TRUE(runUntilPaused());
        const Point at = ballAt() + Vector{5, 5};
        (s.*press)(at);
        EXPECT_EQ(s.cursor, at);
        EXPECT_NEAR(ballBody().velocity().dy, -1250, 1);
        EXPECT_FALSE(view->isPaused());
        EXPECT_FALSE(s.draggingBall);
    }
}

TEST_F(SceneTest, ResetBallEndsADragAndPutsTheBallBackAtRest) {
    HoopScene& s = present();
    s.mouseDown(ballAt());
    s.mouseDragged({900, 700});
    frames(20);
    ASSERT_FALSE(s.tether->isHidden());
    s.squash = 0.5;

    SceneCommands::resetBall(s);
    EXPECT_FALSE(s.draggingBall);
    EXPECT_TRUE(s.tether->isHidden());
    EXPECT_EQ(s.tetherStretch, 0);
    EXPECT_EQ(s.squash, 0);
    EXPECT_EQ(ballAt(), (Point{420, 28}));
    EXPECT_EQ(ballBody().velocity(), (Vector{0, 0}));
    EXPECT_EQ(ballBody().angularVelocity(), 0);
    EXPECT_EQ(s.ball->zRotation(), 0);
    EXPECT_EQ(s.ball->xScale(), 1);
    EXPECT_EQ(s.ball->yScale(), 1);
    EXPECT_TRUE(ballBody().isDynamic());
}

TEST_F(SceneTest, BallHeldAgainstASolidWithThePointerInsideItKeepsStill) {
    struct Case {
        const char* what;
        Point start;    // where the ball is grabbed, beside the solid
        Point pointer;  // inside the solid
    };
    HoopScene& s = present();
    const Rect board = inScene(s.geometry->backboardRect(), s.hoopOrigin);
    const Rect pole = inScene(s.geometry->poleRect(), s.hoopOrigin);
    const Case cases[] = {
        {"backboard", {board.minX() - 60, board.midY()}, board.center()},
        {"backboard, from below", {board.minX() + 10, board.minY() - 60}, board.center()},
        {"past the backboard", {board.minX() - 60, board.midY()}, {board.maxX() + 40, board.midY()}},
        {"pole", {pole.minX() - 60, 200}, {pole.midX(), 200}},
        {"pole, past its middle", {pole.minX() - 60, 120}, {pole.maxX() - 2, 120}},
        {"floor", {600, 120}, {640, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        present();
        frames(1);
        scene->ball->setPosition(c.start);
        ballBody().setVelocity({0, 0});
        scene->mouseDown(c.start);
        ASSERT_TRUE(scene->draggingBall);
        scene->mouseDragged(c.pointer);
        frames(45);  // the ball reaches the solid
        double step = 0;  // the largest movement from one frame to the next
        for (int i = 0; i < 60; ++i) {
            const Point before = ballAt();
            frames(1);
            step = std::max(step, platform::distance(before, ballAt()));
        }
        EXPECT_LE(step, 2) << "ball at " << ballAt().x << "," << ballAt().y;
        EXPECT_LT(std::abs(ballBody().angularVelocity()), 1);
    }
}

TEST_F(SceneTest, TetherPullsStraightAtThePointerInFreeAir) {
    HoopScene& s = present();
    s.mouseDown(ballAt());
    for (Point p : {Point{900, 700}, Point{27, 27}, Point{1893, 1079}, Point{1500, 600}}) {
        s.mouseDragged(p);
        EXPECT_EQ(s.tetherTarget(), p);
    }
    // Near the floor and the walls the pull stops where the ball can lie against them.
    s.mouseDragged({5, 3});
    EXPECT_EQ(s.tetherTarget(), (Point{26, 26}));
}

}  // namespace
}  // namespace swishy::testing
