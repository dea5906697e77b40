// SPDX-License-Identifier: MIT
// The menu on a right-click of the hoop: it opens only where a right-click bounces nothing, and
// a right-click on the ball (or anywhere while the ball is held) still bounces it.
#include <gtest/gtest.h>

#include <QMenu>

#include "main/app/HoopMenu.h"
#include "tests/app/ShellTestSupport.h"

namespace {

using swishy::HoopScene;
using swishy::opensHoopMenu;

class HoopMenuTest : public swishy::testing::ShellTest {
protected:
    // A press on the toy's surface at a scene point (and its release, but for the left button,
    // which holds what it grabs), then the pointer tick that follows.
    void click(platform::Point p, platform::PointerButton button) {
        press(p, button);
        if (button != platform::PointerButton::Left) release(p, button);
        delegate->tick();
    }

    platform::Vector ballVelocity() const { return delegate->scene->ball->physicsBody()->velocity(); }

    void closeMenu() {
        delegate->menu->hide();
        QCoreApplication::processEvents();
    }
};

TEST_F(HoopMenuTest, OpensOnTheHoopAwayFromAFreeBallAndNowhereElse) {
    launch();
    HoopScene& scene = *delegate->scene;
    const platform::Point board = backboardCentre();
    ASSERT_TRUE(scene.canGrabHoop(board));
    ASSERT_GT(platform::distance(board, scene.ball->position()), HoopScene::grabRadius);

    struct Case {
        const char* what;
        platform::Point at;
        bool opens;
    };
    const platform::Point ball = scene.ball->position();
    const double boardTop = scene.hoopRoot->position().y + scene.geometry->backboardRect().maxY();
    const Case cases[] = {
        {"the backboard", board, true},
        {"the grab margin above the backboard", {board.x, boardTop + 7}, true},
        {"above the margin", {board.x, boardTop + 40}, false},
        {"the ball", ball, false},
        {"the edge of the ball's reach", {ball.x + HoopScene::grabRadius - 0.5, ball.y}, false},
        {"empty desktop", {scene.size().width / 2, scene.size().height - 5}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(opensHoopMenu(scene, c.at), c.opens) << c.what;

    // The ball lying on the hoop wins there; a drag going on turns the menu off everywhere.
    scene.ball->setPosition({board.x + 10, board.y});
    EXPECT_FALSE(opensHoopMenu(scene, board));
    scene.ball->setPosition(ball);
    scene.draggingBall = true;
    EXPECT_FALSE(opensHoopMenu(scene, board));
    scene.draggingBall = false;
    scene.draggingHoop = true;
    EXPECT_FALSE(opensHoopMenu(scene, board));
}

TEST_F(HoopMenuTest, RightClickOnTheHoopOpensTheMenuAndBouncesNothing) {
    launch();
    HoopScene& scene = *delegate->scene;
    const platform::Vector before = ballVelocity();
    click(backboardCentre(), platform::PointerButton::Right);
    EXPECT_TRUE(delegate->menu->isVisible());
    EXPECT_EQ(ballVelocity(), before);
    EXPECT_EQ(scene.squash, 0);
    EXPECT_FALSE(scene.draggingHoop);

    // Its commands are the tray menu's: the same object.
    QAction* flip = nullptr;
    for (QAction* a : delegate->menu->actions())
        if (a->text() == "Flip Hoop") flip = a;
    ASSERT_NE(flip, nullptr);
    flip->trigger();
    EXPECT_TRUE(scene.hoopFlipped);
    closeMenu();

    // A left press there still grabs the hoop.
    click(backboardCentre(), platform::PointerButton::Left);
    EXPECT_TRUE(scene.draggingHoop);
    EXPECT_FALSE(delegate->menu->isVisible());
}

TEST_F(HoopMenuTest, RightClickOnTheBallOrWhileHoldingItBounces) {
    launch();
    HoopScene& scene = *delegate->scene;
    click(scene.ball->position(), platform::PointerButton::Right);
    EXPECT_FALSE(delegate->menu->isVisible());
    EXPECT_LT(ballVelocity().dy, -1000);  // slammed down
    EXPECT_EQ(scene.squash, 1);

    // Held, the ball bounces wherever the pointer is, the hoop included.
    clock.wall += 1;  // past the bounce cooldown
    click(scene.ball->position(), platform::PointerButton::Left);
    ASSERT_TRUE(scene.draggingBall);
    scene.squash = 0;
    click(backboardCentre(), platform::PointerButton::Right);
    EXPECT_FALSE(delegate->menu->isVisible());
    EXPECT_EQ(scene.squash, 1);
}

}  // namespace
