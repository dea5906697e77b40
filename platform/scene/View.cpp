#include "platform/scene/View.h"

#include <algorithm>

namespace platform {

namespace {
// A frame that comes later than this (a stalled process, a suspended laptop) is taken as this.
constexpr double kLongestFrame = 0.25;
}  // namespace

View::~View() {
    if (scene_ && scene_->view_ == this) scene_->view_ = nullptr;
}

void View::presentScene(std::shared_ptr<Scene> scene) {
    if (scene_ && scene_->view_ == this) scene_->view_ = nullptr;
    scene_ = std::move(scene);
    haveLastFrame_ = false;
    if (scene_) {
        scene_->view_ = this;
        scene_->didMove(*this);
    }
}

void View::setPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    if (!paused) haveLastFrame_ = false;
    pausedChanged(paused);
}

bool View::frame(double t) {
    if (paused_ || !scene_) return false;
    frameStarting();
    if (paused_ || !scene_) return false;  // what it handled may have paused the view
    const double dt = haveLastFrame_ ? std::clamp(t - lastFrame_, 0.0, kLongestFrame) : 0.0;
    lastFrame_ = t;
    haveLastFrame_ = true;
    // Keep the scene alive for the whole cycle even if a callback presents another one.
    std::shared_ptr<Scene> scene = scene_;
    scene->update(t);
    scene->simulate(dt);
    ++framesRun_;
    render();
    return true;
}

bool FrameDriver::step() {
    ++steps_;
    time_ = start_ + double(steps_) * frameInterval;  // no drift from repeated sums
    return view_.frame(time_);
}

}  // namespace platform
