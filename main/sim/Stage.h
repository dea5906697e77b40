// SPDX-License-Identifier: MIT
// The one headless stage: the real HoopScene presented in a plain view, stepped by a frame driver
// at exactly 1/60 s, with a virtual clock that moves with the frames, its own in-memory settings
// (or a store handed in), a log and an environment; the pointer-tracking tick fed with a scripted
// pointer. The replay mode, the scene and reliability tests and the benchmarks all build the scene
// here, the way the shell builds it, so they play the same game. No display, no window system.
//
// The clocks read the time of the last finished frame: the scene sees the same wall time during
// a frame as the input handled before it.
#pragma once

#include <memory>

#include "main/scene/HoopScene.h"
#include "main/scene/PointerTracker.h"
#include "platform/desktop/Services.h"
#include "platform/desktop/SettingsStore.h"
#include "platform/scene/View.h"

namespace swishy {

class Stage {
public:
    struct Config {
        platform::Size size{1920, 1080};
        // Where the wall clock starts (seconds): a real-looking date, as a system clock would
        // read, so that a bounce right at the start is not taken for one at time 0.
        double wallEpoch = 820000000;
        // What the scene is handed; null: the stage's own in-memory settings, a log that drops
        // every line, an empty environment.
        platform::SettingsStore* settings = nullptr;
        platform::SystemLog* log = nullptr;
        const platform::Environment* environment = nullptr;
    };

    explicit Stage(Config config);
    Stage() : Stage(Config{}) {}
    ~Stage();
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    // Builds the scene at the current size and presents it (once; later calls do nothing).
    HoopScene& present();
    bool isPresented() const { return scene_ != nullptr; }
    // The scene's size from now on (the presented scene refits, as on a screen change).
    void setSize(platform::Size size);
    platform::Size size() const { return size_; }

    // One frame of 1/60 s; the clocks move with it whether or not the view runs. Returns
    // whether the view ran it (a paused view does not).
    bool step();
    void steps(long long n) {
        for (long long i = 0; i < n; ++i) step();
    }
    // One pointer-tracking tick at `pointer` with the given buttons and keys down, as the shell
    // runs one before each frame.
    TickResult tick(bool secondary = false, bool space = false, bool alt = false);
    // A tick with nothing pressed, then a frame: what the shell does 60 times a second.
    void frame() {
        tick();
        step();
    }

    // Moves the wall clock alone (input that arrives between frames).
    void advanceWall(double seconds);

    double time() const { return driver_.time(); }
    platform::Clock& clock() { return clock_; }
    platform::SettingsStore& settings() { return *context_.settings; }

    std::shared_ptr<HoopScene> scene() const { return scene_; }
    platform::View& view() { return view_; }
    platform::FrameDriver& driver() { return driver_; }

    PointerTracker tracker;
    platform::Point pointer{-1, -1};  // scene coordinates; outside the scene until set

private:
    void syncClock();

    platform::Size size_;
    double wallEpoch_;
    double wallOffset_ = 0;
    platform::MemorySettingsStore ownSettings_;
    platform::ManualClock clock_;
    HoopScene::Context context_;
    std::shared_ptr<HoopScene> scene_;
    platform::View view_;
    platform::FrameDriver driver_{view_};
};

}  // namespace swishy
