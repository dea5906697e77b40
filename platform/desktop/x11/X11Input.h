// SPDX-License-Identifier: MIT
// The X11 input sources behind the input seam. With XInput 2.1 the tick reads a cache that raw
// input events keep (InputMonitor) and may sleep while nothing happens; without it, every read
// polls the server (pointer with buttons and modifiers, then the keymap for Space). Both turn the
// server's reading (device pixels, y down, relative to the overlay window) into the seam's record
// the same way.
#pragma once

#include <memory>

#include "platform/desktop/InputSource.h"
#include "platform/desktop/x11/InputCache.h"

class QWindow;

namespace platform::x11 {

// The record of a reading relative to `window`: scene points (logical pixels, y up), and whether
// the pointer is inside the window on the same screen.
InputRecord recordOf(const InputState& reading, const QWindow& window);

// Raw events and a cache when the server has XInput 2.1, else polling; null without an X11 display.
std::unique_ptr<InputSource> openInputSource(QWindow& window);

}  // namespace platform::x11
