// SPDX-License-Identifier: MIT
// Costs of the game scene, headless: a theme change with the real texture files, one frame of
// play (tether, physics, net) on the real frame cycle, and the same frame drawn as the desktop
// program draws it.
#include <benchmark/benchmark.h>

#include <QImage>

#include "main/model/Theme.h"
#include "main/scene/HoopScene.h"
#include "main/scene/SceneCommands.h"
#include "main/sim/TexturedStage.h"
#include "platform/physics/PhysicsBody.h"
#include "platform/render/DirtyTracker.h"
#include "platform/render/FramePainter.h"
#include "platform/render/GuiApplication.h"
#include "platform/render/Renderer.h"
#include "platform/scene/View.h"

namespace {

// The headless stage with the real texture files installed.
struct BenchStage : swishy::TexturedStage {
    BenchStage() : TexturedStage(SWISHY_SOURCE_RESOURCES) {}
};

// Alternates between two themes so that every iteration really changes the theme.
void BM_ThemeChange(benchmark::State& state) {
    BenchStage stage;
    swishy::HoopScene* scene = stage.scene().get();
    bool flip = false;
    for (auto _ : state) {
        swishy::SceneCommands::pickTheme(*scene, flip ? "gameboy" : "vapor");
        flip = !flip;
        benchmark::DoNotOptimize(scene->headTexture);
    }
}
BENCHMARK(BM_ThemeChange)->Unit(benchmark::kMillisecond);

// The ball dropped again just above the rim, falling, every 90 frames (outside the timing), so
// that every frame has it flying through the net.
struct Dropper {
    explicit Dropper(swishy::HoopScene& scene)
        : scene(scene),
          rim{scene.hoopOrigin.x + 0.28 * scene.geometry->width(),
              scene.hoopOrigin.y + 0.707 * scene.geometry->height + 80} {}

    void beforeFrame(benchmark::State& state) {
        if (frame++ % 90 != 0) return;
        state.PauseTiming();
        scene.wake();
        scene.ball->setPosition(rim);
        scene.ball->physicsBody()->setVelocity({0, -300});
        state.ResumeTiming();
    }

    swishy::HoopScene& scene;
    const platform::Point rim;
    int frame = 0;
};

// A frame while the ball flies through the net: update, actions, physics, contacts (no drawing).
void BM_PlayFrame(benchmark::State& state) {
    BenchStage stage;
    Dropper dropper(*stage.scene());
    for (auto _ : state) {
        dropper.beforeFrame(state);
        stage.step();
    }
}
BENCHMARK(BM_PlayFrame)->Unit(benchmark::kMicrosecond);

// The same frames, each drawn as the presenter draws one: the changed areas found, then drawn
// into the kept 1920 x 1080 frame buffer (cleared, the nodes over them painted). No window system.
void BM_PlayFrameDrawn(benchmark::State& state) {
    if (!platform::ensureGuiApplication()) {
        state.SkipWithError("no Qt GUI application");
        return;
    }
    BenchStage stage;
    swishy::HoopScene* scene = stage.scene().get();
    Dropper dropper(*scene);
    QImage buffer(int(scene->size().width), int(scene->size().height), QImage::Format_ARGB32_Premultiplied);
    buffer.fill(Qt::transparent);
    platform::DirtyTracker dirt;
    platform::FramePainter painter;
    for (auto _ : state) {
        dropper.beforeFrame(state);
        stage.step();
        painter.beginFrame();
        for (const platform::Rect& r : dirt.update(*scene))
            painter.drawInto(buffer, *scene, platform::toDeviceRect(r, scene->size()));
        benchmark::DoNotOptimize(buffer.constBits());
    }
}
BENCHMARK(BM_PlayFrameDrawn)->Unit(benchmark::kMicrosecond);

}  // namespace
