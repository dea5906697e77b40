#include "main/app/Welcome.h"

namespace swishy {

std::string welcomeText(bool trayHost, bool keysReach) {
    // The basketball emoji U+1F3C0 is the tray icon's title; the dash is an em dash U+2014.
    const std::string where = trayHost ? "Look for the \xF0\x9F\x8F\x80 in your panel" : "Right-click the hoop for the menu";
    // Without keys, a right-click while holding the ball bounces it: a right press off the hoop
    // goes to the scene, and a held ball bounces wherever the pointer is.
    const std::string dribble = keysReach ? "tap Space" : "right-click";
    return where + " \xE2\x80\x94 that is where the themes, Reset Ball and Quit live.\n\n"
           "Drag the hoop to move it. Click and drag the ball to fling it; hold it and " + dribble + " to dribble.\n\n"
           "The ball is floating above your windows so you can find it. Turn off Always on Top in the menu to let "
           "it settle onto the desktop.";
}

}  // namespace swishy
