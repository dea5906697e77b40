#include "main/scene/SceneCommands.h"

#include "main/model/AirMode.h"
#include "main/model/Theme.h"
#include "main/scene/HoopScene.h"

namespace swishy::SceneCommands {

void resetBall(HoopScene& scene) { scene.resetBall(); }

void resetScore(HoopScene& scene) { scene.resetScore(); }

void flipHoop(HoopScene& scene) { scene.flipHoop(); }

void toggleStand(HoopScene& scene) { scene.toggleStand(); }

void toggleBounceOnWindows(HoopScene& scene) { scene.setBounceOnWindows(!scene.bounceOnWindows); }

void pickTheme(HoopScene& scene, const std::string& id) { scene.setTheme(Theme::named(id)); }

void pickAir(HoopScene& scene, const std::string& id) { scene.setAir(AirMode::named(id)); }

}  // namespace swishy::SceneCommands
