// Starts the desktop toy: the overlay window, the tray menu and the pointer tracking, until the
// user quits. Returns the process exit status.
#pragma once

namespace swishy {

int runDesktop(int argc, char** argv);

}  // namespace swishy
