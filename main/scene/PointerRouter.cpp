#include "main/scene/PointerRouter.h"

#include "platform/scene/Scene.h"

namespace swishy {

void PointerRouter::deliver(platform::Scene& scene, Gesture gesture, Button button, platform::Point p) {
    switch (gesture) {
    case Gesture::Press:
        if (button == Button::Left)
            scene.mouseDown(p);
        else if (button == Button::Right)
            scene.rightMouseDown(p);
        else
            scene.otherMouseDown(p);
        break;
    case Gesture::Drag: scene.mouseDragged(p); break;
    case Gesture::Release: scene.mouseUp(p); break;
    }
}

void PointerRouter::route(platform::Scene& scene, const platform::PointerEvent& event, platform::Point p) {
    const Button button = event.button;
    switch (event.kind) {
    case Kind::Press:
        if (button == Button::Left) {
            leftDown_ = true;
        } else if (button == Button::Right) {
            if (takesRightPress && takesRightPress(event, p)) return;
            if (!rightPressBounces) return;
        }
        deliver(scene, Gesture::Press, button, p);
        break;
    case Kind::Motion:
        if (leftDown_) deliver(scene, Gesture::Drag, button, p);
        break;
    case Kind::Release:
        if (button == Button::Left && leftDown_) {
            leftDown_ = false;
            deliver(scene, Gesture::Release, button, p);
        }
        break;
    case Kind::Enter:
    case Kind::Leave:
        break;
    }
}

}  // namespace swishy
