#include "main/app/HoopMenu.h"

#include "main/scene/HoopScene.h"

namespace swishy {

bool opensHoopMenu(const HoopScene& scene, platform::Point p) {
    if (scene.draggingBall || scene.draggingHoop) return false;
    // Where a free ball is within reach the press bounces it (the ball wins over the hoop).
    if (scene.ball && platform::distance(p, scene.ball->position()) <= HoopScene::grabRadius) return false;
    return scene.canGrabHoop(p);
}

}  // namespace swishy
