// SPDX-License-Identifier: MIT
// Fonts, and with them labels, need a QGuiApplication. The app shell makes its own; headless
// users of the renderer (tests, screenshots, the replay mode) call ensureGuiApplication, which
// makes one on Qt's "offscreen" platform when there is none, so no display is needed.
#pragma once

namespace platform {

// Makes sure a QGuiApplication exists. With no application object yet, sets
// QT_QPA_PLATFORM=offscreen if it is unset and DBUS_SESSION_BUS_ADDRESS=disabled: if it is unset
// (Qt would otherwise autolaunch a dbus-daemon that outlives the process), then creates one on
// the "offscreen" platform that lives until the process ends. Returns false only when a
// QCoreApplication that is not a QGuiApplication exists already: then fonts are unavailable.
// Qt's warning about an unset XDG_RUNTIME_DIR, which that platform prints though nothing here
// uses the directory, is kept off stderr.
// The application made here is never deleted by this library. A program with a main() of its
// own does better to make its QGuiApplication there; a test program can delete
// QCoreApplication::instance() after its last test (before static destruction), which also
// keeps LeakSanitizer from reporting the fontconfig memory Qt would otherwise drop at exit.
bool ensureGuiApplication();

}  // namespace platform
