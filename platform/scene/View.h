// SPDX-License-Identifier: MIT
// Presents one scene and runs its frame cycle: update(t) -> actions -> physics -> contacts ->
// render. A paused view runs and draws nothing. The on-screen view (the shell) and the headless
// frame driver share this cycle; subclasses draw in render() and learn of pause changes.
#pragma once

#include <memory>

#include "platform/scene/Scene.h"

namespace platform {

class View {
public:
    View() = default;
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Presents the scene: the scene learns its view, then didMove runs.
    void presentScene(std::shared_ptr<Scene> scene);
    Scene* scene() const { return scene_.get(); }
    const std::shared_ptr<Scene>& scenePtr() const { return scene_; }

    bool isPaused() const { return paused_; }
    void setPaused(bool paused);

    // One frame at time t (seconds on a monotonic clock). The time step of actions and physics is
    // t minus the previous frame's t, 0 for the first frame after presenting or un-pausing, and at
    // most 0.25 s. Does nothing while paused. Returns whether the frame ran.
    bool frame(double t);

    // Number of frames that ran (diagnostics and tests).
    long long framesRun() const { return framesRun_; }

protected:
    // At the start of every frame that runs, before the scene's update: input that waited for
    // the frame is handled here.
    virtual void frameStarting() {}
    virtual void render() {}
    virtual void pausedChanged(bool paused) { (void)paused; }

private:
    std::shared_ptr<Scene> scene_;
    bool paused_ = false;
    double lastFrame_ = 0;
    bool haveLastFrame_ = false;
    long long framesRun_ = 0;
};

// Drives a view headlessly on a virtual clock: each step advances the clock by exactly
// 1/60 s and runs one frame (or none, while the view is paused; the clock advances anyway).
class FrameDriver {
public:
    static constexpr double frameInterval = 1.0 / 60;

    explicit FrameDriver(View& view, double startTime = 0) : view_(view), start_(startTime), time_(startTime) {}
    // Advances the clock by one interval and runs the view's frame; returns whether it ran.
    bool step();
    void steps(int n) {
        for (int i = 0; i < n; ++i) step();
    }
    double time() const { return time_; }
    long long stepsTaken() const { return steps_; }

private:
    View& view_;
    double start_;
    double time_;
    long long steps_ = 0;
};

}  // namespace platform
