// SPDX-License-Identifier: MIT
// The hoop's menu drawn inside a surface whose window system cannot place Qt's popups beside it
// (a layer surface), on a surface in memory: it opens at the right-click, takes the pointer and
// the keyboard while open and gives both back; the pointer chooses as in any menu; Escape closes
// it, the arrow keys and Return choose, and each shortcut does what its item does.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include "main/app/SurfaceMenu.h"
#include "tests/app/ShellTestSupport.h"

namespace {

using platform::KeyEvent;
using platform::PointerButton;
using Kind = platform::PointerEvent::Kind;

constexpr std::uint32_t kEscape = 0xff1b, kReturn = 0xff0d, kDown = 0xff54, kUp = 0xff52;

class SurfaceMenuTest : public swishy::testing::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        launch({.menuDrawnInSurface = true, .framesPacedByCompositor = true, .keysReachMenuInSurface = true,
                .knowsScreenOrigin = false},
               true);
        surface->configure(1200, 800);
        delegate->presenter->stopFrames();
        delegate->pointerTick->stop();
    }

    swishy::SurfaceMenu& openMenu() {
        press(backboardCentre(), PointerButton::Right);
        release(backboardCentre(), PointerButton::Right);
        EXPECT_TRUE(delegate->surfaceMenu->isOpen());
        return *delegate->surfaceMenu;
    }

    // Items run after the event that chose them.
    void settle() { QCoreApplication::processEvents(); }

    QAction* item(const QString& title) const {
        for (QAction* a : delegate->menu->actions())
            if (a->text() == title) return a;
        return nullptr;
    }
};

TEST_F(SurfaceMenuTest, OpenItTakesThePointerAndTheKeyboardAndGivesThemBack) {
    swishy::SurfaceMenu& menu = openMenu();
    EXPECT_TRUE(surface->menuOpen);
    EXPECT_EQ(surface->region, delegate->presenter->wholeSurface());
    EXPECT_FALSE(delegate->menu->isVisible()) << "Qt's popup is not used where the menu is drawn in the surface";
    surface->key({.keysym = kEscape});
    EXPECT_FALSE(menu.isOpen());
    EXPECT_FALSE(surface->menuOpen);
    EXPECT_NE(surface->region, delegate->presenter->wholeSurface()) << "clicks pass around the toy again at once";
    // Keys with the menu closed are not the toy's: nothing happens.
    surface->key({.keysym = 'f', .ctrl = true});
    settle();
    EXPECT_FALSE(delegate->scene->hoopFlipped);

    // A press outside the menu closes it too.
    openMenu();
    const QRect shown = menu.geometry();
    surface->send({.kind = Kind::Press, .x = double(shown.right() + 40), .y = double(shown.bottom() + 40),
                   .button = PointerButton::Left});
    EXPECT_FALSE(menu.isOpen());
    EXPECT_FALSE(surface->menuOpen);
}

TEST_F(SurfaceMenuTest, EachShortcutDoesWhatItsItemDoes) {
    struct Case {
        char letter;
        const char* item;
    };
    for (const Case c : {Case{'f', "Flip Hoop"}, Case{'s', "Show Stand"}, Case{'r', "Reset Ball"}}) {
        SCOPED_TRACE(c.item);
        swishy::HoopScene& scene = *delegate->scene;
        const bool flipped = scene.hoopFlipped, stand = scene.showStand;
        scene.ball->setPosition({40, 400});
        openMenu();
        surface->key({.keysym = std::uint32_t(c.letter), .ctrl = true});
        EXPECT_FALSE(delegate->surfaceMenu->isOpen());
        settle();
        if (c.letter == 'f') {
            EXPECT_NE(scene.hoopFlipped, flipped);
        } else if (c.letter == 's') {
            EXPECT_NE(scene.showStand, stand);
        } else {
            EXPECT_EQ(scene.ball->position(), scene.ballSpawn());
        }
    }
    // A letter without Ctrl, or a Ctrl letter no item has, chooses nothing.
    openMenu();
    surface->key({.keysym = 'f'});
    surface->key({.keysym = 'z', .ctrl = true});
    EXPECT_TRUE(delegate->surfaceMenu->isOpen());
}

TEST_F(SurfaceMenuTest, ArrowsWalkTheChoosableItemsAndReturnChoosesOne) {
    swishy::SurfaceMenu& menu = openMenu();
    QMenu& qmenu = *delegate->menu;
    surface->key({.keysym = kDown});
    EXPECT_EQ(qmenu.activeAction(), item("Reset Ball")) << "the score line and the separator are passed over";
    surface->key({.keysym = kDown});
    surface->key({.keysym = kDown});
    EXPECT_EQ(qmenu.activeAction(), item("Flip Hoop"));
    surface->key({.keysym = kUp});
    surface->key({.keysym = kUp});
    surface->key({.keysym = kUp});
    EXPECT_EQ(qmenu.activeAction(), item("Quit Swishy")) << "up from the first goes round to the last";
    surface->key({.keysym = kDown});
    surface->key({.keysym = kDown});
    surface->key({.keysym = kDown});
    surface->key({.keysym = kReturn});
    EXPECT_FALSE(menu.isOpen());
    settle();
    EXPECT_TRUE(delegate->scene->hoopFlipped);
}

}  // namespace
