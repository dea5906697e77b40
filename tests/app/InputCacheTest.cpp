// SPDX-License-Identifier: MIT
// The input cache behind the event-driven pointer tick: which events make a reading stale, how
// presses between two ticks are latched, and the claim the shell's sleeping tick rests on: a
// tick taken while the cache is steady and the scene paused changes nothing, so skipping it
// changes nothing either. Driven by a scripted desk (the real pointer and keys, the events the
// server would send) against the real scene and tracker.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "main/scene/PointerTracker.h"
#include "platform/desktop/x11/InputCache.h"
#include "tests/scene/SceneFixture.h"

namespace swishy::testing {
namespace {

using platform::x11::InputCache;
using platform::x11::InputState;

constexpr unsigned int kSpace = 65;
constexpr unsigned int kAltL = 64;
constexpr unsigned int kAltR = 108;
constexpr unsigned int kLetterA = 38;

// The real input devices and the server's answers: events go to the cache as the server would
// send them; readings answer what the cache asks, as the shell's monitor does at a tick.
struct Desk {
    InputState real;
    InputCache cache;
    int readings = 0;  // round trips the cache asked for

    Desk() { cache.setKeycodes(kSpace, {kAltL, kAltR}); }

    void moveTo(int x, int y) {
        real.x = x;
        real.y = y;
        cache.pointerMoved();
    }
    void button(int b, bool down) {
        if (b == InputCache::secondaryButton) real.secondary = down;
        down ? cache.buttonPressed(b) : cache.buttonReleased(b);
    }
    void key(unsigned int code, bool down) {
        if (code == kSpace) real.space = down;
        if (code == kAltL || code == kAltR) real.alt = down;
        down ? cache.keyPressed(code) : cache.keyReleased(code);
    }
    InputState sample() {
        if (cache.needsPointer()) {
            cache.storePointer(real);
            ++readings;
        }
        if (cache.needsSpace()) {
            cache.storeSpace(real.space);
            ++readings;
        }
        return cache.sample();
    }
};

TEST(InputCacheTest, EventsMakeStaleOnlyWhatTheyMayHaveChanged) {
    struct Case {
        const char* what;
        void (*event)(InputCache&);
        bool pointer;
        bool space;
    };
    const Case cases[] = {
        {"motion", [](InputCache& c) { c.pointerMoved(); }, true, false},
        {"left press", [](InputCache& c) { c.buttonPressed(1); }, true, false},
        {"right release", [](InputCache& c) { c.buttonReleased(3); }, true, false},
        {"Space press", [](InputCache& c) { c.keyPressed(kSpace); }, true, true},
        {"Space release", [](InputCache& c) { c.keyReleased(kSpace); }, true, true},
        {"Alt press (a modifier)", [](InputCache& c) { c.keyPressed(kAltR); }, true, false},
        {"a letter", [](InputCache& c) { c.keyReleased(kLetterA); }, true, false},
        {"invalidate", [](InputCache& c) { c.invalidate(); }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Desk desk;
        desk.sample();
        desk.sample();
        ASSERT_TRUE(desk.cache.steady());
        c.event(desk.cache);
        EXPECT_FALSE(desk.cache.steady());
        EXPECT_EQ(desk.cache.needsPointer(), c.pointer);
        EXPECT_EQ(desk.cache.needsSpace(), c.space);
    }
}

TEST(InputCacheTest, FirstSampleReadsEverythingAndAStillDeskIsReadOnce) {
    Desk desk;
    EXPECT_FALSE(desk.cache.steady());
    desk.real.x = 120;
    EXPECT_EQ(desk.sample().x, 120);
    EXPECT_EQ(desk.readings, 2);  // pointer and keymap
    EXPECT_TRUE(desk.cache.steady());
    for (int i = 0; i < 100; ++i) desk.sample();
    EXPECT_EQ(desk.readings, 2) << "no round trips while nothing happens";
}

// The overlay window's own events carry the place: while it gets every motion (the pointer over
// its input area, or a button pressed there still held), a drag costs no round trip, and every
// tick still sees where the pointer really is; once the window stops seeing the pointer, the
// server is asked again.
TEST(InputCacheTest, TheWindowsOwnEventsSpareTheRoundTripsOfADragAndHandBackOnLeaving) {
    using Kind = InputCache::WindowPointer;
    Desk desk;
    desk.sample();
    const int start = desk.readings;
    // Onto the ball (the window's input area), press, drag in a circle, let go, move off.
    auto window = [&](Kind kind) { desk.cache.windowPointer(kind, desk.real); };
    desk.moveTo(100, 100);
    window(Kind::Enter);
    EXPECT_EQ(desk.sample().x, 100);
    desk.button(1, true);
    window(Kind::Press);
    desk.sample();
    for (int i = 0; i < 60; ++i) {
        desk.moveTo(100 + i, 100 - i);  // the raw motion and the window's motion, in either order
        if (i % 2) {
            window(Kind::Motion);
        } else {
            desk.cache.windowPointer(Kind::Motion, desk.real);
            desk.cache.pointerMoved();
        }
        const InputState s = desk.sample();
        ASSERT_EQ(s.x, 100 + i);
        ASSERT_EQ(s.y, 100 - i);
    }
    EXPECT_EQ(desk.readings, start) << "a drag on the window asks the server nothing";

    // Dragged past the input area's edge, still held: the window keeps getting the motions.
    window(Kind::Leave);
    desk.moveTo(300, 20);
    window(Kind::Motion);
    EXPECT_EQ(desk.sample().x, 300);
    EXPECT_EQ(desk.readings, start);

    // Let go out there: the raw release hands back to the server, and so does every later motion.
    desk.button(1, false);
    window(Kind::Release);
    desk.sample();
    const int afterRelease = desk.readings;
    EXPECT_LE(afterRelease, start + 1);  // the window's release carried a reading already
    desk.moveTo(500, 400);  // over another window: only the raw motion comes
    EXPECT_EQ(desk.sample().x, 500);
    EXPECT_EQ(desk.readings, afterRelease + 1);

    // A grab taken from the window mid-drag (a menu opening): its release never comes, the raw
    // release still hands back.
    desk.moveTo(100, 100);
    window(Kind::Enter);
    desk.button(1, true);
    window(Kind::Press);
    window(Kind::Leave);
    desk.sample();
    desk.button(1, false);  // no window release
    desk.moveTo(700, 600);
    EXPECT_EQ(desk.sample().x, 700);
    EXPECT_FALSE(desk.cache.windowTracksPointer());
}

TEST(InputCacheTest, APressAndReleaseBetweenTwoTicksShowsPressedOnceThenReleased) {
    struct Case {
        const char* what;
        void (*tap)(Desk&);
        bool InputState::*field;
    };
    const Case cases[] = {
        {"Space", [](Desk& d) { d.key(kSpace, true), d.key(kSpace, false); }, &InputState::space},
        {"right Alt", [](Desk& d) { d.key(kAltR, true), d.key(kAltR, false); }, &InputState::alt},
        {"right button", [](Desk& d) { d.button(3, true), d.button(3, false); }, &InputState::secondary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Desk desk;
        desk.sample();
        c.tap(desk);
        EXPECT_TRUE(desk.sample().*c.field) << "the press is latched";
        EXPECT_FALSE(desk.cache.steady()) << "the next sample differs: released";
        EXPECT_FALSE(desk.sample().*c.field);
        EXPECT_TRUE(desk.cache.steady());
    }
    // Other buttons and keys latch nothing.
    Desk desk;
    desk.sample();
    desk.button(1, true);
    desk.button(1, false);
    desk.key(kLetterA, true);
    desk.key(kLetterA, false);
    EXPECT_EQ(desk.sample(), desk.real);
    EXPECT_TRUE(desk.cache.steady());
}

class InputCacheTrackerTest : public SceneTest {
protected:
    // One tick as the shell takes it: a sample from the cache, converted to scene coordinates
    // (the window is the whole 1920 x 1080 scene, device pixels = points).
    TickResult tick(Desk& desk) {
        const InputState s = desk.sample();
        platform::InputRecord sample;
        sample.pointerInWindow = s.sameScreen && s.x >= 0 && s.x < 1920 && s.y >= 0 && s.y < 1080;
        sample.pointer = {double(s.x), 1080.0 - s.y};
        sample.secondary = s.secondary;
        sample.alt = s.alt;
        sample.space = s.space;
        return tracker.tick(*scene, sample);
    }

    void pointAt(Desk& desk, platform::Point p) { desk.moveTo(int(p.x), int(1080 - p.y)); }

    PointerTracker tracker;
};

TEST_F(InputCacheTrackerTest, ATapBetweenTicksBouncesOnceAndAHeldRepeatingKeyOnce) {
    present();
    ASSERT_TRUE(runUntilPaused());
    Desk desk;
    pointAt(desk, ballAt());
    tick(desk);
    frames(1);

    // Space down and up within one interval: one bounce.
    desk.key(kSpace, true);
    desk.key(kSpace, false);
    EXPECT_TRUE(tick(desk).bounceRequested);
    EXPECT_FALSE(tick(desk).bounceRequested);

    // Held with the keyboard's auto-repeat (more presses, no release): one bounce.
    ASSERT_TRUE(runUntilPaused());
    pointAt(desk, ballAt());
    tick(desk);
    desk.key(kSpace, true);
    int bounces = 0;
    for (int i = 0; i < 30; ++i) {
        desk.key(kSpace, true);
        bounces += tick(desk).bounceRequested;
        frames(1);
    }
    EXPECT_EQ(bounces, 1);
}

// The shell's sleep rule: after a tick, while the cache is steady, the view paused and no drag
// runs, the tick timer stops until the next event. Here every tick is taken anyway, and each
// one the shell would have skipped must be a no-op: same result, same tracker state. Random
// input, including taps between ticks, hovering over the ball and the hoop, and long still spells.
TEST_F(InputCacheTrackerTest, TicksTheSleepingShellSkipsWouldChangeNothing) {
    HoopScene& s = present();
    ASSERT_TRUE(runUntilPaused());
    const platform::Point board = s.geometry->backboardRect().offsetBy(s.hoopOrigin - platform::Point{}).center();
    const platform::Point spots[] = {ballAt(), board, {900, 600}, {20, 20}, ballAt() + platform::Vector{30, 0}};

    std::mt19937 random(20240611);
    Desk desk;
    int skipped = 0, awake = 0;
    bool sleeping = false;
    for (int t = 0; t < 6000; ++t) {
        // Between two ticks: mostly nothing; sometimes a move, a tap, a press or a release.
        switch (random() % 40) {
        case 0: pointAt(desk, spots[random() % std::size(spots)]); break;
        case 1: desk.moveTo(int(random() % 1920), int(random() % 1080)); break;
        case 2: desk.key(kSpace, !desk.real.space); break;
        case 3: desk.key(kAltL, true), desk.key(kAltL, false); break;
        case 4: desk.button(3, !desk.real.secondary); break;
        case 5: desk.key(kLetterA, true); break;
        default: break;
        }
        if (sleeping && !desk.cache.steady()) sleeping = false;  // an event woke the shell

        const PointerTracker before = tracker;
        const TickResult r = tick(desk);
        if (sleeping) {
            ++skipped;
            EXPECT_FALSE(r.flagChanged || r.woke || r.bounceRequested) << "tick " << t;
            EXPECT_EQ(tracker.wasHot, before.wasHot);
            EXPECT_EQ(tracker.letsClicksThrough, before.letsClicksThrough);
            EXPECT_EQ(tracker.lastSpace, before.lastSpace);
            EXPECT_EQ(tracker.lastAlt, before.lastAlt);
            EXPECT_EQ(tracker.lastSecondary, before.lastSecondary);
        } else {
            ++awake;
        }
        // A woken scene runs (frames move the ball) until it pauses again; no ticks are skipped
        // meanwhile. A paused view runs nothing; the clocks move on.
        frames(1);
        sleeping = desk.cache.steady() && view->isPaused() && !s.draggingBall && !s.draggingHoop;
    }
    EXPECT_GT(skipped, 3000) << "the shell sleeps most of the time";
    EXPECT_GT(awake, 200);
}

}  // namespace
}  // namespace swishy::testing
