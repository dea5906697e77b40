// Starts the desktop toy: the overlay window, the tray menu and the pointer tracking, until the
// user quits. Returns the process exit status.
#pragma once

#include <string>

namespace swishy {

// `backend`: the path asked for on the command line ("x11", "layer-shell", "auto"), empty when
// none was (SWISHY_BACKEND then decides, else the session).
int runDesktop(int argc, char** argv, const std::string& backend = {});

}  // namespace swishy
