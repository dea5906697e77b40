// SPDX-License-Identifier: MIT
// The pointer-tracking tick: click-through over the ball and the hoop, and bounce triggers.
#include "main/scene/PointerTracker.h"
#include "tests/scene/SceneFixture.h"

namespace swishy::testing {
namespace {

using platform::Point;
using platform::Vector;

class PointerTrackerTest : public SceneTest {
protected:
    TickResult tick(Point pointer, bool space = false, bool alt = false, bool secondary = false,
                    bool inWindow = true) {
        platform::InputRecord sample;
        sample.pointer = pointer;
        sample.pointerInWindow = inWindow;
        sample.space = space;
        sample.alt = alt;
        sample.secondary = secondary;
        return tracker.tick(*scene, sample);
    }

    // Ticks as the real timer does, once per frame.
    void framesWithTicks(int n, Point pointer, bool space = false) {
        for (int i = 0; i < n; ++i) {
            tick(pointer, space);
            frames(1);
        }
    }

    PointerTracker tracker;
    const Point away{900, 600};
};

TEST_F(PointerTrackerTest, HoverOverTheBallWakesAndTakesEventsUntilThePointerLeaves) {
    HoopScene& s = present();
    ASSERT_TRUE(runUntilPaused());
    EXPECT_TRUE(tracker.letsClicksThrough);

    TickResult r = tick(away);
    EXPECT_TRUE(r.letsClicksThrough);
    EXPECT_FALSE(r.flagChanged) << "the flag is written only when it changes";
    EXPECT_FALSE(r.woke);
    EXPECT_TRUE(view->isPaused());

    r = tick(ballAt() + Vector{20, 20});
    EXPECT_FALSE(r.letsClicksThrough);
    EXPECT_TRUE(r.flagChanged);
    EXPECT_TRUE(r.woke);
    EXPECT_FALSE(view->isPaused());
    EXPECT_TRUE(tracker.takesMouseEvents());

    frames(1);
    r = tick(ballAt() + Vector{20, 20});
    EXPECT_FALSE(r.flagChanged);
    EXPECT_FALSE(r.woke) << "only a pointer newly over the ball wakes";

    r = tick(away);
    EXPECT_TRUE(r.letsClicksThrough);
    EXPECT_TRUE(r.flagChanged);

    // Over the hoop too.
    const Point board = s.geometry->backboardRect().offsetBy(s.hoopOrigin - Point{}).center();
    EXPECT_FALSE(tick(board).letsClicksThrough);
}

TEST_F(PointerTrackerTest, PointerOutsideTheWindowIsNeverHot) {
    present();
    const TickResult r = tick(ballAt(), false, false, false, /*inWindow=*/false);
    EXPECT_TRUE(r.letsClicksThrough);
    EXPECT_FALSE(r.woke);
}

TEST_F(PointerTrackerTest, WindowKeepsTakingEventsThroughoutADrag) {
    HoopScene& s = present();
    tick(ballAt());
    s.mouseDown(ballAt());
    for (Point p : {Point{1500, 900}, Point{-50, -50}}) {
        const TickResult r = tick(p, false, false, false, p.x >= 0);
        EXPECT_FALSE(r.letsClicksThrough);
        EXPECT_FALSE(r.flagChanged);
        frames(1);
    }
    EXPECT_TRUE(tracker.wasHot) << "left as it was during the drag";

    // A drag that began while the window was still ignoring events makes it take them.
    tracker.letsClicksThrough = true;
    const TickResult during = tick(away);
    EXPECT_FALSE(during.letsClicksThrough);
    EXPECT_TRUE(during.flagChanged);

    s.mouseUp(s.cursor);
    frames(1);
    const TickResult after = tick({1500, 900});
    EXPECT_TRUE(after.letsClicksThrough);
    EXPECT_TRUE(after.flagChanged);
}

TEST_F(PointerTrackerTest, HeldSpaceBouncesOnceAndEachNewPressBouncesAgain) {
    HoopScene& s = present();
    frames(30);
    const Point over = ballAt() + Vector{10, 0};

    TickResult r = tick(over, /*space=*/true);
    EXPECT_TRUE(r.bounceRequested);
    EXPECT_NEAR(ballBody().velocity().dy, -1250, 1);
    EXPECT_EQ(s.cursor, over);
    const double firstBounce = s.lastBounce;

    // Held for half a second, whatever the key repeat does: no further requests.
    int requests = 0;
    for (int i = 0; i < 30; ++i) {
        requests += tick(ballAt(), true).bounceRequested;
        frames(1);
    }
    EXPECT_EQ(requests, 0);
    EXPECT_EQ(s.lastBounce, firstBounce);

    // Released, then pressed again with the pointer on the ball.
    tick(ballAt());
    frames(1);
    r = tick(ballAt(), true);
    EXPECT_TRUE(r.bounceRequested);
    EXPECT_GT(s.lastBounce, firstBounce);
}

TEST_F(PointerTrackerTest, AnyOfTheThreeTriggersBouncesAndTogetherTheyRequestOnce) {
    struct Case {
        const char* what;
        bool space, alt, secondary;
    };
    const Case cases[] = {
        {"space", true, false, false},
        {"option", false, true, false},
        {"secondary button", false, false, true},
        {"space and alt together", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HoopScene& s = present();
        tracker = {};
        ASSERT_TRUE(runUntilPaused());
        const TickResult r = tick(ballAt(), c.space, c.alt, c.secondary);
        EXPECT_TRUE(r.bounceRequested);
        EXPECT_NEAR(ballBody().velocity().dy, -1250, 1);
        EXPECT_FALSE(view->isPaused());
        EXPECT_EQ(s.lastBounce, wall());
    }
}

TEST_F(PointerTrackerTest, SpaceAwayFromAFreeBallBouncesNothingButAHeldBallBouncesAnywhere) {
    HoopScene& s = present();
    ASSERT_TRUE(runUntilPaused());
    const Point off = ballAt() + Vector{40, 0};
    TickResult r = tick(off, true);
    EXPECT_TRUE(r.bounceRequested);
    EXPECT_EQ(s.cursor, off);
    EXPECT_EQ(s.lastBounce, 0);
    EXPECT_TRUE(view->isPaused()) << "not even a wake";
    tick(off);

    s.mouseDown(ballAt());
    s.mouseDragged(ballAt() + Vector{0, 200});
    framesWithTicks(10, away);
    const Point cursor = s.cursor;
    r = tick({1500, 900}, true);
    EXPECT_TRUE(r.bounceRequested);
    EXPECT_EQ(s.cursor, cursor) << "the tick leaves the cursor of a held ball alone";
    EXPECT_EQ(s.lastBounce, wall());
    EXPECT_LE(ballBody().velocity().dy, -1250);
}

}  // namespace
}  // namespace swishy::testing
