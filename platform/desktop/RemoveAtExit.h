// SPDX-License-Identifier: MIT
// Files a process made that must not outlive it however it ends: the sockets it listens on.
// Their owners remove them when they close; but a library may end the program with exit() from
// deep inside the event loop (Qt does when the X server or the compositor goes away), and then
// no owner's destructor runs. What is registered here and still registered at exit() is removed
// then, only while the path still names the very file that was registered (same device and
// inode), so nothing put there since is touched. Main thread only. Needs no Qt.
#pragma once

#include <sys/types.h>

#include <filesystem>

namespace platform {

// Removes `path` at exit() while it is still the file with this device and inode number.
void removeAtExit(const std::filesystem::path& path, dev_t device, ino_t inode);
// Its owner took care of `path`: nothing to do for it at exit any more.
void forgetAtExit(const std::filesystem::path& path);

}  // namespace platform
