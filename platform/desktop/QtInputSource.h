// SPDX-License-Identifier: MIT
// The input source where no window system of ours reads the input (Qt's offscreen platform in
// tests): Qt's own idea of the pointer and buttons relative to the overlay window, Alt from the
// keyboard modifiers, no Space key. Polls on every read.
#pragma once

#include "platform/desktop/InputSource.h"

class QWindow;

namespace platform {

class QtInputSource : public InputSource {
public:
    explicit QtInputSource(const QWindow& window) : window_(window) {}
    InputRecord read() override;
    bool readsKeys() const override { return false; }

private:
    const QWindow& window_;
};

}  // namespace platform
