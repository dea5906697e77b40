// SPDX-License-Identifier: MIT
// Starts the desktop toy: the overlay window, the tray menu and the pointer tracking, until the
// user quits. Returns the process exit status.
#pragma once

#include <optional>

#include "platform/desktop/WindowSystem.h"

namespace swishy {

// `forced`: the path asked for on the command line; none when it asked for none or "auto"
// (SWISHY_BACKEND then decides, else the session).
int runDesktop(int argc, char** argv, std::optional<platform::DesktopPath> forced = std::nullopt);

}  // namespace swishy
