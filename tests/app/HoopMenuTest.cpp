// SPDX-License-Identifier: MIT
// The menu on a right-click of the hoop: it opens only where a right-click bounces nothing, and
// a right-click on the ball (or anywhere while the ball is held) still bounces it.
#include <gtest/gtest.h>

#include <QMenu>

#include <cmath>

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

// Qt's popup cannot see every press that should close it (XWayland shows it none on another
// program's window): the surface is told while it is open and where, and its word that the user
// went elsewhere closes it, the open submenu too. However it closes, the surface hears it.
TEST_F(HoopMenuTest, TheSurfaceKnowsWhileQtsMenuIsOpenAndItsWordClosesIt) {
    // Two monitors: the Screen submenu has items and can open.
    launch({}, false,
           {{"LEFT", "", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, true},
            {"RIGHT", "", {1920, 0, 1920, 1080}, {1920, 0, 1920, 1080}, false}});
    const platform::PixelRect frame = surface->frameOnScreen();
    const platform::Point board = backboardCentre();
    const int globalX = frame.x + int(std::lround(board.x));
    const int globalY = frame.y + int(std::lround(delegate->scene->size().height - board.y));

    struct Case {
        const char* what;
        bool submenuOpen;
        bool dismissedBySurface;
    };
    const Case cases[] = {
        {"the user went to another window", false, true},
        {"... with the Screen submenu open", true, true},
        {"closed by the menu itself (an item, Escape, a press on the toy)", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        click(board, platform::PointerButton::Right);
        ASSERT_TRUE(delegate->menu->isVisible());
        EXPECT_TRUE(surface->popupMenuOpen);
        EXPECT_EQ(surface->popupMenuAt.x, globalX);
        EXPECT_EQ(surface->popupMenuAt.y, globalY);
        if (c.submenuOpen) {
            delegate->screenMenu->popup(QPoint(globalX + 100, globalY));
            ASSERT_TRUE(delegate->screenMenu->isVisible());
        }
        if (c.dismissedBySurface) surface->dismissPopupMenu();
        else closeMenu();
        QCoreApplication::processEvents();
        EXPECT_FALSE(delegate->menu->isVisible());
        EXPECT_FALSE(delegate->screenMenu->isVisible());
        EXPECT_FALSE(surface->popupMenuOpen);
    }
    // A word that comes late, with the menu closed, changes nothing.
    surface->dismissPopupMenu();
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
