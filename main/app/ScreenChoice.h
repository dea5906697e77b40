// Which monitor the toy shows on and how the Screen menu names it. The user's choice is kept by
// output name; while that monitor is absent the toy shows on the primary (the first listed where
// none is marked), and it goes back as soon as the chosen one is listed again. Plain values, no Qt.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/Surface.h"

namespace swishy {

// The monitor for the saved choice (empty: none made) among `monitors`; nullopt when there are none.
std::optional<platform::Monitor> chooseMonitor(const std::vector<platform::Monitor>& monitors,
                                               const std::string& chosen);

// The Screen menu's item for a monitor: its output name, and its hint in parentheses where there is one.
std::string screenItemTitle(const platform::Monitor& monitor);

}  // namespace swishy
