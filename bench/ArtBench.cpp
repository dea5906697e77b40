// SPDX-License-Identifier: MIT
// Costs of the art made at start-up and on each theme change: the ball's turns, from the real
// ball picture (decoded once, outside the timing), plain and recoloured by a theme.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "main/art/Art.h"
#include "main/art/PixelRotation.h"
#include "main/model/Theme.h"
#include "platform/desktop/QtImageDecoder.h"
#include "platform/scene/Texture.h"

namespace {

platform::Bitmap ballArt() {
    auto bitmap = platform::QtImageDecoder().decode(std::string(SWISHY_SOURCE_RESOURCES) + "/ball-sor.png");
    if (!bitmap) std::abort();  // a benchmark without its picture measures nothing
    return *bitmap;
}

// The 72 turns alone.
void BM_BallTurns(benchmark::State& state) {
    const platform::Bitmap art = ballArt();
    for (auto _ : state) {
        auto turns = swishy::pixelArtTurns(art, 72);
        benchmark::DoNotOptimize(turns.data());
    }
}
BENCHMARK(BM_BallTurns)->Unit(benchmark::kMicrosecond);

// The textured ball node as the scene builds it (its turns and their textures), in the Game Boy
// theme's colours.
void BM_BallNode(benchmark::State& state) {
    const auto texture = platform::Texture::make(*swishy::Theme::named("gameboy").palette->apply(ballArt()));
    for (auto _ : state) {
        auto node = swishy::Art::ball(26, texture);
        benchmark::DoNotOptimize(node.get());
    }
}
BENCHMARK(BM_BallNode)->Unit(benchmark::kMicrosecond);

}  // namespace
