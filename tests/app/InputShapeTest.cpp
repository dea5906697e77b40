// SPDX-License-Identifier: MIT
// The overlay's input shape while it lets clicks through: the hoop's grab areas always, the
// ball's while it stays put or the pointer is near it. A flying ball far from the pointer stays
// out, so that the shape (whose every change makes a compositor repaint the whole window) does
// not change every frame. On Qt's offscreen platform, where the tick reads Qt's cursor.
#include <gtest/gtest.h>

#include <QCursor>

#include <algorithm>
#include <memory>

#include "main/app/AppDelegate.h"
#include "main/app/OverlayGeometry.h"
#include "main/app/OverlayView.h"
#include "main/app/OverlayWindow.h"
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
        delegate->view->stopFrames();
        delegate->hitTimer->stop();
    }

    // Moves Qt's cursor to a scene point.
    void pointAt(platform::Point p) {
        const QPoint origin = delegate->window->geometry().topLeft();
        QCursor::setPos(origin + QPoint(int(p.x), int(delegate->scene->size().height - p.y)));
    }

    std::vector<PixelRect> shapeOf(GrabParts parts) const {
        const HoopScene& s = *delegate->scene;
        return grabAreaPixels(s, s.size(), delegate->window->devicePixelRatioF(), parts);
    }

    void frame() { delegate->view->frame(t += 1.0 / 60); }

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
    d.view->stopFrames();
    scene.ball->setPosition({300, 600});
    scene.ball->physicsBody()->setVelocity({500, 200});
    frame();
    frame();
    pointAt(away);
    d.tick();
    ASSERT_TRUE(d.tracker.ignoresMouseEvents);
    EXPECT_EQ(d.window->inputShape(), shapeOf(GrabParts::HoopOnly));
    const std::vector<PixelRect> shape = d.window->inputShape();
    frame();
    d.tick();
    EXPECT_EQ(d.window->inputShape(), shape) << "no change of shape while the ball flies far from the pointer";

    // The pointer near the flying ball (within reach of the next tick, not yet over it): the
    // ball's disc is back, and follows it.
    const platform::Point ball = scene.ball->position();
    pointAt({ball.x + 0.8 * AppDelegate::ballShapeReach, ball.y});
    d.tick();
    ASSERT_TRUE(d.tracker.ignoresMouseEvents);
    EXPECT_EQ(d.window->inputShape(), shapeOf(GrabParts::BallAndHoop));
    frame();
    EXPECT_EQ(d.window->inputShape(), shapeOf(GrabParts::BallAndHoop));

    // A ball that stays put keeps its disc wherever the pointer is.
    scene.ball->physicsBody()->setVelocity({0, 0});
    scene.ball->physicsBody()->setDynamic(false);
    pointAt(away);
    frame();
    frame();
    d.tick();
    EXPECT_EQ(d.window->inputShape(), shapeOf(GrabParts::BallAndHoop));
}

}  // namespace
}  // namespace swishy::testing
