// SPDX-License-Identifier: MIT
// The status menu's commands that act on the scene, in one place so that the menu and the
// headless replay run the same code. The shell adds its own part afterwards (the score line,
// the check marks).
#pragma once

#include <string>

namespace swishy {

class HoopScene;

namespace SceneCommands {

void resetBall(HoopScene& scene);
// Score to 0; onScore(0) when set. Scoring's armed state is left alone.
void resetScore(HoopScene& scene);
void flipHoop(HoopScene& scene);
// Shows or hides the stand: rebuilds the hoop (without clamping it) and saves.
void toggleStand(HoopScene& scene);
// Turns the window tops as ledges on or off, and saves it.
void toggleBounceOnWindows(HoopScene& scene);
// An unknown id picks the classic theme.
void pickTheme(HoopScene& scene, const std::string& id);
// An unknown id picks the medium mode.
void pickAir(HoopScene& scene, const std::string& id);

}  // namespace SceneCommands
}  // namespace swishy
