// Costs of the game scene, headless: a theme change with the real texture files, and one frame
// of play (tether, physics, net) on the real frame cycle.
#include <benchmark/benchmark.h>

#include "main/model/Theme.h"
#include "main/scene/HoopScene.h"
#include "main/scene/SceneCommands.h"
#include "platform/desktop/FileResources.h"
#include "platform/desktop/QtImageDecoder.h"
#include "platform/desktop/Services.h"
#include "platform/physics/PhysicsBody.h"
#include "platform/scene/View.h"

namespace {

struct BenchServices {
    platform::MemorySettingsStore settings;
    platform::FileResources resources{SWISHY_SOURCE_RESOURCES};
    platform::QtImageDecoder images;
    platform::ManualClock clock;
    platform::Services previous;
    BenchServices() {
        clock.wall = 1e9;
        platform::Services s = platform::services();
        s.settings = &settings;
        s.resources = &resources;
        s.images = &images;
        s.clock = &clock;
        previous = platform::installServices(s);
    }
    ~BenchServices() { platform::installServices(previous); }
};

// Alternates between two themes so that every iteration really changes the theme.
void BM_ThemeChange(benchmark::State& state) {
    BenchServices services;
    auto scene = std::make_shared<swishy::HoopScene>(platform::Size{1920, 1080});
    platform::View view;
    view.presentScene(scene);
    bool flip = false;
    for (auto _ : state) {
        swishy::SceneCommands::pickTheme(*scene, flip ? "gameboy" : "vapor");
        flip = !flip;
        benchmark::DoNotOptimize(scene->headTexture);
    }
}
BENCHMARK(BM_ThemeChange)->Unit(benchmark::kMillisecond);

// A frame while the ball flies through the net: update, actions, physics, contacts (no drawing).
void BM_PlayFrame(benchmark::State& state) {
    BenchServices services;
    auto scene = std::make_shared<swishy::HoopScene>(platform::Size{1920, 1080});
    platform::View view;
    view.presentScene(scene);
    platform::FrameDriver driver(view);
    const platform::Point rim{scene->hoopOrigin.x + 0.28 * scene->geometry->width(),
                              scene->hoopOrigin.y + 0.707 * scene->geometry->height + 80};
    int frame = 0;
    for (auto _ : state) {
        if (frame % 90 == 0) {
            state.PauseTiming();
            scene->wake();
            scene->ball->setPosition(rim);
            scene->ball->physicsBody()->setVelocity({0, -300});
            state.ResumeTiming();
        }
        driver.step();
        services.clock.wall += 1.0 / 60;
        ++frame;
    }
}
BENCHMARK(BM_PlayFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
