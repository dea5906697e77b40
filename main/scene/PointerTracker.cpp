#include "main/scene/PointerTracker.h"

#include "main/scene/HoopScene.h"

namespace swishy {

TickResult PointerTracker::tick(HoopScene& scene, const platform::InputRecord& sample) {
    TickResult result;

    // Click-through: take events over the ball and the hoop, and throughout a drag so that the
    // drag and its release arrive wherever the pointer goes.
    if (scene.draggingBall || scene.draggingHoop) {
        if (letsClicksThrough) {
            letsClicksThrough = false;
            result.flagChanged = true;
        }
    } else {
        const bool hot = sample.pointerInWindow && scene.canGrab(sample.pointer);
        if (letsClicksThrough == hot) {  // written only when it changes
            letsClicksThrough = !hot;
            result.flagChanged = true;
        }
        if (hot && !wasHot) {
            // Running before the click arrives.
            scene.wake();
            result.woke = true;
        }
        wasHot = hot;
    }

    // Bounce triggers: a press of any of the three since the last tick, not a held key.
    const bool trigger = (sample.secondary && !lastSecondary) || (sample.space && !lastSpace) ||
                         (sample.alt && !lastAlt);
    lastSecondary = sample.secondary;
    lastSpace = sample.space;
    lastAlt = sample.alt;
    if (trigger) {
        if (!scene.draggingBall) scene.cursor = sample.pointer;
        scene.bounceBall();
        result.bounceRequested = true;
    }

    result.letsClicksThrough = letsClicksThrough;
    return result;
}

}  // namespace swishy
