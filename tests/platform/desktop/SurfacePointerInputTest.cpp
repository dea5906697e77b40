// SPDX-License-Identifier: MIT
// The input kept from the toy's own surface's pointer events: the pointer known only over the
// surface, a sleeping tick woken by the first event, and a right press latched until a read sees
// it, however soon it is released.
#include <gtest/gtest.h>

#include "platform/desktop/SurfacePointerInput.h"

namespace {

using platform::PointerButton;
using Kind = platform::PointerEvent::Kind;

TEST(SurfacePointerInput, KnowsThePointerOnlyOverTheSurfaceAndWakesASleepingTick) {
    platform::SurfacePointerInput input;
    int wakes = 0;
    input.onActivity = [&] { ++wakes; };
    EXPECT_FALSE(input.read().pointerInWindow);
    EXPECT_TRUE(input.steady());

    input.sleep();
    input.feed(Kind::Enter, PointerButton::Left, {30, 90});
    EXPECT_EQ(wakes, 1);
    EXPECT_FALSE(input.steady());
    platform::InputRecord r = input.read();
    EXPECT_TRUE(r.pointerInWindow);
    EXPECT_EQ(r.pointer, (platform::Point{30, 90}));
    EXPECT_TRUE(input.steady());

    // A press carries its position; only the right button is the secondary.
    input.feed(Kind::Press, PointerButton::Right, {40, 80});
    r = input.read();
    EXPECT_TRUE(r.secondary);
    EXPECT_EQ(r.pointer, (platform::Point{40, 80}));
    input.feed(Kind::Press, PointerButton::Left, {40, 80});
    input.feed(Kind::Release, PointerButton::Right, {40, 80});
    EXPECT_FALSE(input.read().secondary);
    EXPECT_EQ(wakes, 1);  // awake all along: no second wake

    // Leaving: nothing is known of the pointer elsewhere; keys never.
    input.feed(Kind::Press, PointerButton::Right, {40, 80});
    input.read();
    input.sleep();
    input.feed(Kind::Leave, PointerButton::Left, {});
    EXPECT_EQ(wakes, 2);
    r = input.read();
    EXPECT_FALSE(r.pointerInWindow);
    EXPECT_FALSE(r.secondary);
    EXPECT_FALSE(r.space);
    EXPECT_FALSE(r.alt);
    EXPECT_FALSE(input.readsKeys());
}

TEST(SurfacePointerInput, ARightClickBetweenTwoReadsShowsInOneRecordThenNot) {
    platform::SurfacePointerInput input;
    EXPECT_TRUE(input.latchesPresses());
    input.feed(Kind::Motion, PointerButton::Left, {10, 10});
    input.read();
    input.feed(Kind::Press, PointerButton::Right, {10, 10});
    input.feed(Kind::Release, PointerButton::Right, {10, 10});
    EXPECT_TRUE(input.read().secondary) << "the press between the reads was lost";
    EXPECT_FALSE(input.steady()) << "the next read differs: the tick must see the release";
    EXPECT_FALSE(input.read().secondary);
    EXPECT_TRUE(input.steady());
}

}  // namespace
