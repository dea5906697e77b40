// SPDX-License-Identifier: MIT
// Baskets: a real one played through the frame cycle, and the rules of the contact callback.
#include <vector>

#include "main/scene/SceneCommands.h"
#include "tests/scene/SceneFixture.h"

namespace swishy::testing {
namespace {

using platform::Point;
using platform::Vector;

class ScoringTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        HoopScene& s = present();
        s.onScore = [this](std::int64_t n) { reported.push_back(n); };
    }

    // Scene points of the rim's middle on the rim line.
    Point rimMiddle() const {
        const HoopGeometry& g = *scene->geometry;
        const Point root = scene->hoopRoot->position();
        return {root.x + (g.x(g.art.rimTipX) + g.x(g.art.backboardX)) / 2, root.y + g.y(g.art.rimY)};
    }

    // Moves the held ball's pointer along a straight line in small steps, a frame each.
    void dragAlong(Point to, double stepLength = 15) {
        const Point from = scene->cursor;
        const double length = platform::distance(from, to);
        const int steps = std::max(1, int(length / stepLength));
        for (int i = 1; i <= steps; ++i) {
            const double f = double(i) / steps;
            scene->mouseDragged(from + (to - from) * f);
            frames(1);
        }
    }

    platform::Contact sensorContact() const {
        return {scene->hoopBodies.back().node->physicsBodyPtr(), scene->ball->physicsBodyPtr()};
    }

    std::vector<std::int64_t> reported;
};

TEST_F(ScoringTest, BallCarriedOverTheRimAndDroppedScoresOnceWithAPop) {
    HoopScene& s = *scene;
    frames(2);
    s.mouseDown(ballAt());
    ASSERT_TRUE(s.draggingBall);
    const Point above = rimMiddle() + Vector{0, 150};
    dragAlong({ballAt().x, 750});
    dragAlong({above.x, 750});
    dragAlong(above);
    frames(180);  // hangs still under the pointer
    EXPECT_LT(ballBody().velocity().length(), 5);
    EXPECT_NEAR(ballAt().x, above.x, 2);
    EXPECT_EQ(s.score, 0);

    s.mouseUp(above);
    int scoredAt = -1;
    for (int i = 0; i < 120 && scoredAt < 0; ++i) {
        frames(1);
        if (s.score > 0) scoredAt = i;
    }
    ASSERT_GE(scoredAt, 0) << "the dropped ball never scored";
    EXPECT_EQ(s.score, 1);
    EXPECT_EQ(reported, (std::vector<std::int64_t>{1}));
    EXPECT_FALSE(s.scoringArmed);
    EXPECT_EQ(pops(), 1);

    frames(66);  // 1.1 s: the pop has run its course and removed itself
    EXPECT_EQ(pops(), 0);
    EXPECT_EQ(s.score, 1);
    EXPECT_TRUE(s.scoringArmed) << "re-armed 0.7 s after the basket";

    runUntilPaused();
    EXPECT_EQ(s.score, 1);
    EXPECT_EQ(reported.size(), 1u);
}

TEST_F(ScoringTest, BallDraggedDownThroughTheRimDoesNotScore) {
    HoopScene& s = *scene;
    frames(2);
    s.mouseDown(ballAt());
    const Point above = rimMiddle() + Vector{0, 150};
    dragAlong({ballAt().x, 750});
    dragAlong({above.x, 750});
    dragAlong(above);
    frames(120);
    // Pulled hard down through the rim and the net while held.
    dragAlong(rimMiddle() + Vector{0, -200}, 60);
    frames(60);
    EXPECT_LT(ballAt().y, rimMiddle().y - 100) << "the ball went through";
    EXPECT_EQ(s.score, 0);
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(pops(), 0);
}

TEST_F(ScoringTest, BallThrownUpThroughTheRimDoesNotScore) {
    HoopScene& s = *scene;
    frames(2);
    // Below the net, moving straight up fast enough to rise well above the rim.
    s.ball->setPosition(rimMiddle() + Vector{0, -150});
    ballBody().setVelocity({0, 1000});
    bool rose = false;
    for (int i = 0; i < 120 && ballBody().velocity().dy > 0; ++i) {
        frames(1);
        rose = rose || ballAt().y > rimMiddle().y + 30;
    }
    EXPECT_TRUE(rose) << "the ball went up through the rim";
    EXPECT_EQ(s.score, 0);
    EXPECT_TRUE(s.scoringArmed);
}

TEST_F(ScoringTest, ContactCountsOnlyWhenArmedFreeAndFallingFasterThanForty) {
    struct Case {
        const char* what;
        bool armed;
        bool held;
        double vy;
        std::uint32_t sensorCategory;
        bool scores;
    };
    const Case cases[] = {
        {"falling at 40.5", true, false, -40.5, 4, true},
        {"falling at exactly 40", true, false, -40, 4, false},
        {"rising", true, false, 300, 4, false},
        {"disarmed", false, false, -500, 4, false},
        {"held on the tether", true, true, -500, 4, false},
        {"a body whose mask merely includes the sensor bit", true, false, -500, 4 | 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HoopScene& s = present();
        reported.clear();
        s.onScore = [this](std::int64_t n) { reported.push_back(n); };
        s.scoringArmed = c.armed;
        s.draggingBall = c.held;
        ballBody().setVelocity({0, c.vy});
        platform::Contact contact = sensorContact();
        if (c.sensorCategory != HoopScene::sensorCategory) {
            contact.bodyA = platform::PhysicsBody::rectangle({10, 10});
            contact.bodyA->setCategoryBitMask(c.sensorCategory);
        }
        std::swap(contact.bodyA, contact.bodyB);  // either order
        s.didBegin(contact);
        EXPECT_EQ(s.score, c.scores ? 1 : 0);
        EXPECT_EQ(reported.size(), c.scores ? 1u : 0u);
        EXPECT_EQ(pops(), c.scores ? 1 : 0);
        if (c.scores) {
            EXPECT_FALSE(s.scoringArmed);
        }
    }
}

TEST_F(ScoringTest, PopAppearsMidwayBetweenTipAndBackboardAboveTheRimFlippedOrNot) {
    for (bool flip : {false, true}) {
        SCOPED_TRACE(flip);
        HoopScene& s = present();
        if (flip) SceneCommands::flipHoop(s);
        const HoopGeometry& g = *s.geometry;
        const double W = g.width();
        const double tip = flip ? W - 0.045 * W : 0.045 * W;
        const double back = flip ? W - 0.52 * W : 0.52 * W;
        ballBody().setVelocity({0, -400});
        s.didBegin(sensorContact());
        ASSERT_EQ(pops(), 1);
        const platform::Node& pop = *s.children().back();
        EXPECT_NEAR(pop.position().x, s.hoopOrigin.x + (tip + back) / 2, 1e-9);
        EXPECT_NEAR(pop.position().y, s.hoopOrigin.y + 0.707 * 520 + 30, 1e-9);
    }
}

TEST_F(ScoringTest, ScoringReArmsAfterSevenTenthsOrAtOnceOnAGrab) {
    HoopScene& s = *scene;
    frames(1);
    ballBody().setVelocity({0, -400});
    s.didBegin(sensorContact());
    ASSERT_EQ(s.score, 1);
    frames(40);  // about 0.67 s of scene time
    EXPECT_FALSE(s.scoringArmed);
    frames(4);
    EXPECT_TRUE(s.scoringArmed);

    // A grab right after a basket re-arms at once, and the next pass scores again.
    ballBody().setVelocity({0, -400});
    s.didBegin(sensorContact());
    ASSERT_EQ(s.score, 2);
    s.mouseDown(ballAt());
    EXPECT_TRUE(s.scoringArmed);
    s.mouseUp(ballAt());
    ballBody().setVelocity({0, -400});
    s.didBegin(sensorContact());
    EXPECT_EQ(s.score, 3);
    EXPECT_EQ(reported, (std::vector<std::int64_t>{1, 2, 3}));
}

TEST_F(ScoringTest, ResetScoreReportsZeroAndTheNextBasketCountsOne) {
    HoopScene& s = *scene;
    ballBody().setVelocity({0, -400});
    s.didBegin(sensorContact());
    s.scoringArmed = false;
    SceneCommands::resetScore(s);
    EXPECT_EQ(s.score, 0);
    EXPECT_FALSE(s.scoringArmed) << "a score reset leaves scoring's armed state alone";
    s.scoringArmed = true;
    ballBody().setVelocity({0, -400});
    s.didBegin(sensorContact());
    EXPECT_EQ(reported, (std::vector<std::int64_t>{1, 0, 1}));

    s.onScore = nullptr;
    SceneCommands::resetScore(s);  // no callback: nothing to call
    EXPECT_EQ(s.score, 0);
}

}  // namespace
}  // namespace swishy::testing
