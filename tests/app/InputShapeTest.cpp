// SPDX-License-Identifier: MIT
// The overlay's input shape while it lets clicks through: the hoop's grab areas always, the
// ball's while it stays put or the pointer is near it. A flying ball far from the pointer stays
// out, so that the shape (whose every change makes a compositor repaint the whole window) does
// not change every frame. On a surface in memory, whose pointer events the tick reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "main/app/AppDelegate.h"
#include "main/app/OverlayGeometry.h"
#include "main/scene/HoopScene.h"
#include "platform/desktop/Services.h"
#include "platform/desktop/SettingsStore.h"
#include "platform/physics/PhysicsBody.h"
#include "tests/app/ShellTestSupport.h"

namespace swishy::testing {
namespace {

class InputShapeTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        launch();
        // Frames and ticks come from this test only.
        delegate->presenter->stopFrames();
        delegate->pointerTick->stop();
    }

    std::vector<PixelRect> shapeOf(GrabParts parts) const {
        const HoopScene& s = *delegate->scene;
        return grabAreaPixels(s, s.size(), delegate->presenter->surface().scale(), parts);
    }

    void frame() { delegate->presenter->frame(t += 1.0 / 60); }
    const std::vector<PixelRect>& region() const { return delegate->presenter->inputRegion(); }

    double t = 100;
};

TEST_F(InputShapeTest, HoopOnlyIsTheWholeGrabAreaWithoutTheBallsDisc) {
    const std::vector<PixelRect> all = shapeOf(GrabParts::BallAndHoop);
    const std::vector<PixelRect> hoop = shapeOf(GrabParts::HoopOnly);
    ASSERT_FALSE(hoop.empty());
    ASSERT_GT(all.size(), hoop.size());
    // The disc's rows come first, then the same hoop rectangles.
    EXPECT_TRUE(std::equal(hoop.begin(), hoop.end(), all.end() - std::ptrdiff_t(hoop.size())));
    const platform::Point ball = delegate->scene->ball->position();
    const double h = delegate->scene->size().height;
    for (const PixelRect& r : hoop) EXPECT_FALSE(r.contains(int(ball.x), int(h - ball.y)));
}

TEST_F(InputShapeTest, AFlyingBallKeepsItsGrabAreaOnlyWhileThePointerIsNear) {
    AppDelegate& d = *delegate;
    HoopScene& scene = *d.scene;
    const platform::Point away{scene.size().width / 2, scene.size().height - 20};

    // In flight, pointer far away: the hoop's areas only, and the shape stays as the ball moves.
    scene.wake();
    d.presenter->stopFrames();
    scene.ball->setPosition({300, 600});
    scene.ball->physicsBody()->setVelocity({500, 200});
    frame();
    frame();
    pointAt(away);
    d.tick();
    ASSERT_TRUE(d.tracker.letsClicksThrough);
    EXPECT_EQ(region(), shapeOf(GrabParts::HoopOnly));
    const std::vector<PixelRect> shape = region();
    frame();
    d.tick();
    EXPECT_EQ(region(), shape) << "no change of shape while the ball flies far from the pointer";

    // The pointer near the flying ball (within reach of the next tick, not yet over it): the
    // ball's disc is back, and follows it.
    const platform::Point ball = scene.ball->position();
    pointAt({ball.x + 0.8 * AppDelegate::ballShapeReach, ball.y});
    d.tick();
    ASSERT_TRUE(d.tracker.letsClicksThrough);
    EXPECT_EQ(region(), shapeOf(GrabParts::BallAndHoop));
    frame();
    EXPECT_EQ(region(), shapeOf(GrabParts::BallAndHoop));

    // A ball that stays put keeps its disc wherever the pointer is.
    scene.ball->physicsBody()->setVelocity({0, 0});
    scene.ball->physicsBody()->setDynamic(false);
    pointAt(away);
    frame();
    frame();
    d.tick();
    EXPECT_EQ(region(), shapeOf(GrabParts::BallAndHoop));
}

}  // namespace
}  // namespace swishy::testing
