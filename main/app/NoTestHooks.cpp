// SPDX-License-Identifier: MIT
// A build without test hooks: nothing is started.
#include "main/app/TestHooks.h"

namespace swishy {

std::unique_ptr<QObject> startTestHooks(AppDelegate&) { return nullptr; }

}  // namespace swishy
