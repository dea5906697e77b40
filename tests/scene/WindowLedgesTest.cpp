// SPDX-License-Identifier: MIT
// Bounce on Windows: the visible parts of the windows' top edges, and the ball on them in the real
// scene: it lands and rolls off, rises through from below, falls past a covered part, wakes when
// the ledge under it moves and stays asleep when one far from it does; the option is saved.
#include <algorithm>
#include <vector>

#include "main/scene/SceneCommands.h"
#include "main/scene/WindowLedges.h"
#include "tests/scene/SceneFixture.h"

namespace swishy {
inline void PrintTo(const Ledge& l, std::ostream* os) { *os << "[" << l.left << ", " << l.right << " at " << l.y << "]"; }
}  // namespace swishy

namespace swishy::testing {
namespace {

using platform::Point;
using platform::Rect;
using platform::Size;
using platform::Vector;

TEST(WindowLedges, VisiblePartsOfTheTopEdgesBottomToTop) {
    struct Case {
        const char* what;
        std::vector<Rect> windows;
        std::vector<Ledge> expected;
    };
    const Size scene{1000, 800};
    const Case cases[] = {
        {"one window", {{100, 50, 300, 200}}, {{100, 400, 250}}},
        {"a window above cuts the middle out", {{100, 0, 600, 300}, {300, 200, 100, 400}},
         {{100, 300, 300}, {400, 700, 300}, {300, 400, 600}}},
        {"a window above whose bottom edge lies on the line still covers it", {{100, 0, 600, 300}, {0, 300, 1000, 100}},
         {{0, 1000, 400}}},
        {"a window above whose top edge lies on the line covers it too", {{100, 0, 600, 300}, {0, 100, 300, 200}},
         {{300, 700, 300}, {0, 300, 300}}},
        {"a window above but higher up leaves the line alone", {{100, 0, 600, 300}, {300, 301, 100, 100}},
         {{100, 700, 300}, {300, 400, 401}}},
        {"a window below covers nothing", {{300, 200, 100, 400}, {100, 0, 600, 300}},
         {{300, 400, 600}, {100, 700, 300}}},
        {"wholly covered", {{100, 0, 200, 300}, {0, 0, 1000, 400}}, {{0, 1000, 400}}},
        {"cut to the scene's sides", {{-50, 0, 200, 300}, {900, 0, 500, 300}}, {{0, 150, 300}, {900, 1000, 300}}},
        {"a top at or above the scene's top, or at or below the floor, is none",
         {{0, 0, 300, 800}, {0, 700, 300, 200}, {400, -300, 300, 300}, {400, -300, 300, 299}}, {}},
        {"a sliver between two windows above is none",
         {{100, 0, 600, 300}, {0, 0, 400, 500}, {403, 0, 400, 500}}, {{0, 400, 500}, {403, 803, 500}}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(visibleLedges(c.windows, scene), c.expected);
    }
}

// A scene with Bounce on Windows on and the ball held still at `at`.
class WindowLedgeTest : public SceneTest {
protected:
    HoopScene& presentWithWindows(std::vector<Rect> windows, bool on = true) {
        HoopScene& s = present();
        s.setBounceOnWindows(on);
        s.setWindows(std::move(windows));
        return s;
    }
    void placeBall(Point at, Vector velocity = {}) {
        scene->ball->setPosition(at);
        ballBody().setVelocity(velocity);
        ballBody().setAngularVelocity(0);
        scene->wake();
    }
    // The nodes carrying the ledges' bodies, in the scene now.
    std::vector<const platform::Node*> ledgeNodes() const {
        std::vector<const platform::Node*> nodes;
        for (const auto& child : scene->children())
            if (child->physicsBody() && child->physicsBody()->isOneSided()) nodes.push_back(child.get());
        return nodes;
    }
};

// The ball's centre when it rests on a surface at height y: its radius above it, give or take
// the engine's skin.
void expectRestingOn(double y, Point ball) {
    EXPECT_GE(ball.y, y + HoopScene::ballRadius - 0.5);
    EXPECT_LE(ball.y, y + HoopScene::ballRadius + 1.5);
}

TEST_F(WindowLedgeTest, DroppedAboveAWindowTheBallLandsOnItsTopAndRollsOffItsEnd) {
    HoopScene& s = presentWithWindows({{800, 0, 400, 500}});
    placeBall({1000, 800});
    ASSERT_TRUE(runUntilPaused());
    expectRestingOn(500, ballAt());
    EXPECT_NEAR(ballAt().x, 1000, 0.5) << "a straight drop stays straight";

    // Pushed along, it rolls to the end, over the corner and down to the floor beside the window.
    placeBall(ballAt(), {250, 0});
    bool leftTheTopPastItsEnd = false;
    for (int f = 0; f < 600 && !view->isPaused(); ++f) {
        frames(1);
        if (ballAt().y < 500 && ballAt().x > 1200) leftTheTopPastItsEnd = true;
        ASSERT_FALSE(ballAt().y < 500 + HoopScene::ballRadius - 2 && ballAt().x < 1200 - 2)
            << "sank through the top at x " << ballAt().x;
    }
    EXPECT_TRUE(leftTheTopPastItsEnd);
    EXPECT_LT(ballAt().y, HoopScene::ballRadius + 2) << "on the floor";
    (void)s;
}

TEST_F(WindowLedgeTest, ThrownUpFromBelowTheBallPassesThroughTheTopAndLandsOnIt) {
    presentWithWindows({{800, 100, 400, 300}});
    placeBall({1000, 26}, {0, 1150});
    double highest = 0;
    for (int f = 0; f < 900 && !view->isPaused(); ++f) {
        frames(1);
        highest = std::max(highest, ballAt().y);
    }
    EXPECT_GT(highest, 400 + HoopScene::ballRadius);
    ASSERT_TRUE(view->isPaused());
    expectRestingOn(400, ballAt());
}

TEST_F(WindowLedgeTest, ACoveredPartOfATopHoldsNothingTheRestDoes) {
    HoopScene& s = presentWithWindows({{400, 0, 800, 500}, {700, 300, 300, 400}});
    EXPECT_EQ(s.ledges(), (std::vector<Ledge>{{400, 700, 500}, {1000, 1200, 500}, {700, 1000, 700}}));

    // In front of the upper window, below its top: it falls past the covered part to the floor.
    placeBall({850, 600});
    ASSERT_TRUE(runUntilPaused());
    expectRestingOn(0, ballAt());

    // Above the part left uncovered, it lands there.
    placeBall({550, 600});
    ASSERT_TRUE(runUntilPaused());
    expectRestingOn(500, ballAt());
}

TEST_F(WindowLedgeTest, ALedgeThatMovesUnderTheRestingBallWakesItAndOneFarAwayDoesNot) {
    HoopScene& s = presentWithWindows({{800, 0, 400, 500}});
    placeBall({1000, 800});
    ASSERT_TRUE(runUntilPaused());
    const std::vector<const platform::Node*> before = ledgeNodes();
    ASSERT_EQ(before.size(), 1u);

    // Windows far from the ball come and go: new ledges, no wake, the ledge under it untouched.
    s.setWindows({{800, 0, 400, 500}, {100, 0, 200, 300}});
    EXPECT_TRUE(view->isPaused());
    EXPECT_EQ(s.ledges().size(), 2u);
    s.setWindows({{800, 0, 400, 500}});
    EXPECT_TRUE(view->isPaused());
    EXPECT_EQ(ledgeNodes(), before) << "the ledge that stayed keeps its body";
    // The same windows again: nothing rebuilt.
    s.setWindows({{800, 0, 400, 500}});
    EXPECT_EQ(ledgeNodes(), before);

    struct Move {
        const char* what;
        Rect window;
        double restsOn;
    };
    const Move moves[] = {
        {"lowered: it falls onto the new top", {800, 0, 400, 300}, 300},
        {"raised into it: it rides up", {800, 0, 400, 315}, 315},
        {"moved away sideways: it falls to the floor", {200, 0, 300, 300}, 0},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.what);
        ASSERT_TRUE(view->isPaused());
        s.setWindows({m.window});
        EXPECT_FALSE(view->isPaused());
        ASSERT_TRUE(runUntilPaused());
        expectRestingOn(m.restsOn, ballAt());
    }
}

TEST_F(WindowLedgeTest, OffTheWindowsAreNoLedgesAndTheChoiceIsSavedAndRestored) {
    HoopScene& s = presentWithWindows({{800, 0, 400, 500}}, false);
    EXPECT_FALSE(s.bounceOnWindows);
    EXPECT_TRUE(s.ledges().empty());
    EXPECT_TRUE(ledgeNodes().empty());
    placeBall({1000, 800});
    ASSERT_TRUE(runUntilPaused());
    expectRestingOn(0, ballAt());
    EXPECT_EQ(settings.boolValue(HoopScene::bounceOnWindowsKey), std::nullopt);

    // Turned on with the ball far below the window's top: ledges, and the ball sleeps on.
    SceneCommands::toggleBounceOnWindows(s);
    EXPECT_TRUE(s.bounceOnWindows);
    EXPECT_EQ(settings.boolValue(HoopScene::bounceOnWindowsKey), true);
    EXPECT_EQ(ledgeNodes().size(), 1u);
    EXPECT_TRUE(view->isPaused());

    // The next scene starts with it on and keeps its ledges through a rebuild for a new size.
    HoopScene& next = presentWithWindows({{800, 0, 400, 500}}, true);
    EXPECT_TRUE(next.bounceOnWindows);
    stage->setSize({1600, 900});
    EXPECT_EQ(next.ledges(), (std::vector<Ledge>{{800, 1200, 500}}));
    EXPECT_EQ(ledgeNodes().size(), 1u);

    // Turned off: the ledges go, and the ball on one falls.
    placeBall({1000, 700});
    ASSERT_TRUE(runUntilPaused());
    expectRestingOn(500, ballAt());
    SceneCommands::toggleBounceOnWindows(next);
    EXPECT_TRUE(ledgeNodes().empty());
    EXPECT_FALSE(view->isPaused());
    ASSERT_TRUE(runUntilPaused());
    expectRestingOn(0, ballAt());
    EXPECT_EQ(settings.boolValue(HoopScene::bounceOnWindowsKey), false);
}

TEST_F(WindowLedgeTest, TheTetherHoldsABallAboveALedgeOnItRatherThanPressingItThrough) {
    HoopScene& s = presentWithWindows({{800, 0, 400, 500}});
    placeBall({1000, 600});
    s.cursor = {1000, 300};
    EXPECT_EQ(s.tetherTarget(), (Point{1000, 500 + HoopScene::ballRadius}));
    // Below the ledge, the pointer below pulls it down as before.
    placeBall({1000, 400});
    EXPECT_EQ(s.tetherTarget(), (Point{1000, 300}));
}

}  // namespace
}  // namespace swishy::testing
