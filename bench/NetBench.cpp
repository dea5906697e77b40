// SPDX-License-Identifier: MIT
// Cost of the net per step and per frame, for the built-in 7 x 6 net of the classic theme at the
// scene's usual hoop height. A frame at 60 fps runs at most four steps, then ordering and a redraw.
#include <benchmark/benchmark.h>

#include <cmath>

#include "main/net/NetNode.h"
#include "main/model/Theme.h"

namespace {

using swishy::NetNode;
using swishy::Theme;

constexpr double kHeight = 520;
constexpr double kBallRadius = 26;

std::shared_ptr<NetNode> makeNet() {
    const swishy::HoopGeometry geometry{.art = Theme::builtInArt(), .height = kHeight, .origin = {0, 0}, .flipped = false};
    return NetNode::make(geometry, 7, 6, Theme::classic().net, kHeight / Theme::classic().net.grid);
}

// A ball circling through the middle of the net, so the points keep being pushed about.
platform::Point ballAt(const NetNode& net, int frame) {
    const platform::Point middle = net.pos[3 * net.cols + net.cols / 2];
    const double angle = frame * 0.15;
    return {middle.x + 18 * std::cos(angle), middle.y + 12 * std::sin(angle)};
}

// Brings a net to the state it has in play: the ball in it for a while.
void stir(NetNode& net, int frames) {
    for (int f = 0; f < frames; ++f) net.simulate(NetNode::fixedStep, ballAt(net, f), kBallRadius);
}

void perStep(benchmark::State& state, int stepsPerIteration) {
    state.counters["per_step"] = benchmark::Counter(double(state.iterations()) * stepsPerIteration,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_StepBallNear(benchmark::State& state) {
    const auto net = makeNet();
    stir(*net, 60);
    int frame = 60;
    for (auto _ : state) {
        net->step(ballAt(*net, frame++), kBallRadius);
        benchmark::DoNotOptimize(net->pos.data());
    }
    perStep(state, 1);
}
BENCHMARK(BM_StepBallNear);

void BM_StepSettled(benchmark::State& state) {
    const auto net = makeNet();
    for (int f = 0; f < 300; ++f) net->simulate(NetNode::fixedStep, std::nullopt, kBallRadius);
    for (auto _ : state) {
        net->step(std::nullopt, kBallRadius);
        benchmark::DoNotOptimize(net->pos.data());
    }
    perStep(state, 1);
}
BENCHMARK(BM_StepSettled);

// A slow frame: four steps with the ball in the net, then ordering and the redraw.
void BM_FrameOfFourStepsBallNear(benchmark::State& state) {
    const auto net = makeNet();
    stir(*net, 60);
    int frame = 60;
    for (auto _ : state) {
        net->accumulator = 0;
        net->simulate(0.25, ballAt(*net, frame++), kBallRadius);
        benchmark::DoNotOptimize(net->pos.data());
    }
    perStep(state, 4);
}
BENCHMARK(BM_FrameOfFourStepsBallNear);

void BM_Redraw(benchmark::State& state) {
    const auto net = makeNet();
    stir(*net, 60);
    for (auto _ : state) {
        net->redraw();
        benchmark::DoNotOptimize(net->strandNodes[0]->path.elements().data());
    }
}
BENCHMARK(BM_Redraw);

// The vaporwave net also strokes a glow, so its whole-net path goes to three layers.
void BM_RedrawWithGlow(benchmark::State& state) {
    const swishy::HoopGeometry geometry{.art = Theme::builtInArt(), .height = kHeight, .origin = {0, 0}, .flipped = false};
    const auto net = NetNode::make(geometry, 7, 6, Theme::vaporwave().net, 0);
    stir(*net, 60);
    for (auto _ : state) {
        net->redraw();
        benchmark::DoNotOptimize(net->halo->path.elements().data());
    }
}
BENCHMARK(BM_RedrawWithGlow);

}  // namespace
