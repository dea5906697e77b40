// SPDX-License-Identifier: MIT
// Installs the real desktop services: settings in the JSON file under the user's configuration
// directory, resources from disk, images through Qt, the system log, the system clocks and the
// process environment. Needs QtCore and QtGui, no application object and no display.
#pragma once

#include "platform/desktop/Services.h"

namespace platform {

// Creates the services (once; they live until the program ends), installs them with
// installServices() and returns them. Calling it again reinstalls the same objects.
Services installDesktopServices();

}  // namespace platform
