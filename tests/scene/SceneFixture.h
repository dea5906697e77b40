// SPDX-License-Identifier: MIT
// Scene tests on the headless stage: the real HoopScene presented in a plain view and stepped at
// exactly 1/60 s, its clocks moving with the frames, handed in-memory settings, a recording log
// and a scripted environment that the tests read and set.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/scene/HoopScene.h"
#include "main/sim/Stage.h"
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

    void TearDown() override {
        scene.reset();
        stage.reset();
    }

    // Presents a new scene of the given size, as the shell does.
    HoopScene& present(platform::Size size = {1920, 1080}) {
        scene.reset();
        stage = std::make_unique<Stage>(Stage::Config{
            .size = size, .wallEpoch = wallEpoch, .settings = &settings, .log = &log, .environment = &environment});
        stage->present();
        scene = stage->scene();
        view = &stage->view();
        driver = &stage->driver();
        return *scene;
    }

    // n frames of 1/60 s; the clocks move with them whether or not the view runs.
    void frames(int n) { stage->steps(n); }

    // Advances the wall clock alone (input that arrives between frames).
    void advanceWall(double seconds) { stage->advanceWall(seconds); }
    // The wall clock's reading now.
    double wall() const { return stage->clock().wallSeconds(); }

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
    RecordingLog log;
    ScriptedEnvironment environment;

    std::unique_ptr<Stage> stage;
    std::shared_ptr<HoopScene> scene;
    platform::View* view = nullptr;            // the stage's
    platform::FrameDriver* driver = nullptr;  // the stage's
};

}  // namespace swishy::testing
