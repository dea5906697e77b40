#include "platform/desktop/SurfacePointerInput.h"

namespace platform {

void SurfacePointerInput::feed(PointerEvent::Kind kind, PointerButton button, Point scenePoint) {
    using Kind = PointerEvent::Kind;
    switch (kind) {
    case Kind::Leave:
        // The pointer went elsewhere: where, this client is not told. Buttons held over the
        // surface were released there or the window system ended the grab; either way up.
        record_.pointerInWindow = false;
        record_.secondary = false;
        break;
    case Kind::Enter:
    case Kind::Motion:
    case Kind::Press:
    case Kind::Release:
        record_.pointerInWindow = true;
        record_.pointer = scenePoint;
        if (button == PointerButton::Right && kind == Kind::Press) {
            record_.secondary = true;
            latchedSecondary_ = true;
        } else if (button == PointerButton::Right && kind == Kind::Release) {
            record_.secondary = false;
        }
        break;
    }
    changed_ = true;
    if (sleeping_) {
        sleeping_ = false;
        if (onActivity) onActivity();
    }
}

InputRecord SurfacePointerInput::read() {
    InputRecord sample = record_;
    sample.secondary = record_.secondary || latchedSecondary_;
    // A latched press that the record no longer shows makes the next read differ.
    changed_ = sample.secondary != record_.secondary;
    latchedSecondary_ = false;
    sleeping_ = false;
    return sample;
}

}  // namespace platform
