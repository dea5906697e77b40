// A headless stage for scene tests: in-memory settings, a manual clock, a recording log and a
// scripted environment installed as the platform's services; a HoopScene presented in a plain
// view and stepped at exactly 1/60 s by the frame driver, with the wall clock advanced alongside.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/scene/HoopScene.h"
#include "platform/desktop/Services.h"
#include "platform/desktop/SettingsStore.h"
#include "platform/physics/PhysicsBody.h"
#include "platform/scene/LabelNode.h"
#include "platform/scene/View.h"

namespace swishy::testing {

class RecordingLog : public platform::SystemLog {
public:
    std::vector<std::string> lines;
    void line(const std::string& text) override { lines.push_back(text); }
};

class ScriptedEnvironment : public platform::Environment {
public:
    std::map<std::string, std::string> vars;
    std::optional<std::string> get(const std::string& name) const override {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    }
};

class SceneTest : public ::testing::Test {
protected:
    // The bounce cooldown compares against a last bounce at 0, so the wall clock starts at a
    // real-looking date, as the system clock would.
    static constexpr double wallEpoch = 1.7e9;

    void SetUp() override {
        clock.wall = wallEpoch;
        platform::Services s = platform::defaultServices();
        s.settings = &settings;
        s.clock = &clock;
        s.log = &log;
        s.environment = &environment;
        previous = platform::installServices(s);
    }

    void TearDown() override {
        driver.reset();
        view.reset();
        scene.reset();
        platform::installServices(previous);
    }

    // Presents a new scene of the given size, as the shell does.
    HoopScene& present(platform::Size size = {1920, 1080}) {
        scene = std::make_shared<HoopScene>(size);
        view = std::make_unique<platform::View>();
        view->presentScene(scene);
        driver = std::make_unique<platform::FrameDriver>(*view);
        return *scene;
    }

    // n frames of 1/60 s; the clocks move with them whether or not the view runs.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            driver->step();
            clock.monotonic = driver->time();
            clock.wall = wallEpoch + driver->time();
        }
    }

    // Advances the wall clock alone (input that arrives between frames).
    void advanceWall(double seconds) { clock.wall += seconds; }

    platform::PhysicsBody& ballBody() { return *scene->ball->physicsBody(); }
    platform::Point ballAt() const { return scene->ball->position(); }

    int pops() const {
        int n = 0;
        for (const auto& child : scene->children()) {
            const auto* label = dynamic_cast<const platform::LabelNode*>(child.get());
            if (label && label->text == "+1") ++n;
        }
        return n;
    }

    // Runs frames until the view pauses, at most `limit`; returns whether it paused.
    bool runUntilPaused(int limit = 1200) {
        for (int i = 0; i < limit && !view->isPaused(); ++i) frames(1);
        return view->isPaused();
    }

    platform::MemorySettingsStore settings;
    platform::ManualClock clock;
    RecordingLog log;
    ScriptedEnvironment environment;
    platform::Services previous{};

    std::shared_ptr<HoopScene> scene;
    std::unique_ptr<platform::View> view;
    std::unique_ptr<platform::FrameDriver> driver;
};

}  // namespace swishy::testing
