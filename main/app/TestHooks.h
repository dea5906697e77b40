// SPDX-License-Identifier: MIT
// The one point where a test build hooks into the running program: the build links either the
// end-to-end tests' remote control (main/testhooks, with SWISHY_TEST_HOOKS) or NoTestHooks.cpp,
// which does nothing. The program itself never includes the hooks.
#pragma once

#include <memory>

#include <QObject>

namespace swishy {

class AppDelegate;

// Whatever the build's hooks start for this delegate (kept alive until the event loop ends),
// or null.
std::unique_ptr<QObject> startTestHooks(AppDelegate& delegate);

}  // namespace swishy
