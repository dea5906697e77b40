// SPDX-License-Identifier: MIT
// The welcome's text for each desktop: the menu's way in (the tray icon in a panel, or the hoop's
// right-click where no tray host shows the icon) times the dribble (Space, or a right-click where
// no key reaches the toy). What does not depend on the desktop stays word for word.
#include <gtest/gtest.h>

#include <string>

#include "main/app/Welcome.h"

namespace {

// The original paragraphs but for "panel" where they said "menu bar", and the new ways in.
const std::string inPanel =
    "Look for the \xF0\x9F\x8F\x80 in your panel \xE2\x80\x94 that is where the themes, Reset Ball and Quit live.";
const std::string onTheHoop = "Right-click the hoop for the menu \xE2\x80\x94 that is where the themes, Reset Ball and Quit live.";
const std::string withSpace =
    "Drag the hoop to move it. Click and drag the ball to fling it; hold it and tap Space to dribble.";
const std::string withRightClick =
    "Drag the hoop to move it. Click and drag the ball to fling it; hold it and right-click to dribble.";
const std::string settle =
    "The ball is floating above your windows so you can find it. Turn off Always on Top in the menu to let it settle "
    "onto the desktop.";

TEST(WelcomeTest, EachDesktopGetsItsWayToTheMenuAndToDribble) {
    struct Case {
        bool trayHost;
        bool keysReach;
        std::string first;
        std::string second;
    };
    const Case cases[] = {
        {true, true, inPanel, withSpace},
        {true, false, inPanel, withRightClick},
        {false, true, onTheHoop, withSpace},
        {false, false, onTheHoop, withRightClick},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tray host " << c.trayHost << ", keys " << c.keysReach);
        EXPECT_EQ(swishy::welcomeText(c.trayHost, c.keysReach), c.first + "\n\n" + c.second + "\n\n" + settle);
    }
}

}  // namespace
