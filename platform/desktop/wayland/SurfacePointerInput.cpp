#include "platform/desktop/wayland/SurfacePointerInput.h"

namespace platform::wayland {

void SurfacePointerInput::feed(const PointerEvent& event, double surfaceHeight) {
    switch (event.kind) {
    case PointerEvent::Kind::Leave:
        // The pointer went elsewhere: where, this client is not told. Buttons held over the
        // surface were released there or the compositor ended the grab; either way up.
        record_.pointerInWindow = false;
        record_.secondary = false;
        break;
    case PointerEvent::Kind::Enter:
    case PointerEvent::Kind::Motion:
        record_.pointerInWindow = true;
        record_.pointer = {event.x, surfaceHeight - event.y};
        break;
    case PointerEvent::Kind::Press:
    case PointerEvent::Kind::Release:
        if (event.button == 3) record_.secondary = event.kind == PointerEvent::Kind::Press;
        break;
    }
    changed_ = true;
    if (sleeping_) {
        sleeping_ = false;
        if (onActivity) onActivity();
    }
}

InputRecord SurfacePointerInput::read() {
    changed_ = false;
    sleeping_ = false;
    return record_;
}

}  // namespace platform::wayland
