// SPDX-License-Identifier: MIT
// The first-run welcome's informative text, put together for the desktop it meets: where the menu
// is (the tray icon in a panel, or a right-click of the hoop where no tray host shows the icon)
// and how to dribble (Space where the program reads keys system-wide, a right-click where it
// cannot). Plain strings, no Qt: the shell shows it, the tests read it byte for byte.
#pragma once

#include <string>

namespace swishy {

// Three paragraphs joined by two line feeds each, in UTF-8. `trayHost`: a tray host shows the
// icon at first launch. `keysReach`: the Space key reaches the toy.
std::string welcomeText(bool trayHost, bool keysReach);

}  // namespace swishy
