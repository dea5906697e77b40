// SPDX-License-Identifier: MIT
// Recolouring by luminance: ramp indices, un-premultiplying, the alpha cut-off, bands and blends,
// and the cases that yield nothing.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "main/model/Palette.h"
#include "main/model/Theme.h"

namespace swishy {
namespace {

using platform::Bitmap;
using platform::Color;
using Rgba = std::array<std::uint8_t, 4>;

// A one-row bitmap holding the given premultiplied pixels.
Bitmap row(const std::vector<Rgba>& pixels) {
    Bitmap b(static_cast<int>(pixels.size()), 1);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        for (int c = 0; c < 4; ++c) b.pixels[i * 4 + c] = pixels[i][c];
    return b;
}

Rgba at(const Bitmap& b, int x) {
    const std::uint8_t* p = b.pixel(x, 0);
    return {p[0], p[1], p[2], p[3]};
}

Rgba opaqueGrey(std::uint8_t v) { return {v, v, v, 255}; }

// Black to white, blended: ramp entry k is grey k/255, which is written back as the byte k,
// so an opaque pixel's output red byte is its luminance index.
const Palette identityRamp{{Color::srgb(0, 0, 0), Color::srgb(1, 1, 1)}, false};

TEST(PaletteApply, OpaquePixelsPickTheEntryOfTheirRec709Luminance) {
    struct Case {
        const char* what;
        Rgba pixel;
        int entry;
    };
    const std::vector<Case> cases = {
        {"white", {255, 255, 255, 255}, 255}, {"black", {0, 0, 0, 255}, 0},   {"grey 128", {128, 128, 128, 255}, 128},
        {"red", {255, 0, 0, 255}, 54},        {"green", {0, 255, 0, 255}, 182}, {"blue", {0, 0, 255, 255}, 18},
    };
    std::vector<Rgba> pixels;
    for (const Case& c : cases) pixels.push_back(c.pixel);
    const auto out = identityRamp.apply(row(pixels));
    ASSERT_TRUE(out);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Rgba expected{std::uint8_t(cases[i].entry), std::uint8_t(cases[i].entry), std::uint8_t(cases[i].entry), 255};
        EXPECT_EQ(at(*out, int(i)), expected) << cases[i].what;
    }
}

TEST(PaletteApply, AlphaOfZeroOrOneIsLeftAsDrawnAndTwoIsRecoloured) {
    const Palette& gameBoy = *Theme::gameBoy().palette;
    const Bitmap in = row({{0, 0, 0, 0}, {1, 1, 1, 1}, {200, 10, 10, 1}, {2, 2, 2, 2}});
    const auto out = gameBoy.apply(in);
    ASSERT_TRUE(out);
    EXPECT_EQ(at(*out, 0), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(at(*out, 1), (Rgba{1, 1, 1, 1}));
    EXPECT_EQ(at(*out, 2), (Rgba{200, 10, 10, 1}));
    // (2, 2, 2, 2) is white un-premultiplied: the last stop, scaled by 2/255.
    EXPECT_EQ(at(*out, 3), (Rgba{1, 1, 0, 2}));
}

TEST(PaletteApply, PremultipliedPixelIsUnpremultipliedAndWrittenBackPremultiplied) {
    const Palette& gameBoy = *Theme::gameBoy().palette;
    const auto out = gameBoy.apply(row({{128, 128, 128, 128}, {255, 255, 255, 255}}));
    ASSERT_TRUE(out);
    // Half-transparent white takes the last stop (155, 187, 15 when opaque) at alpha 128/255.
    EXPECT_EQ(at(*out, 0), (Rgba{77, 94, 7, 128}));
    EXPECT_EQ(at(*out, 1), (Rgba{155, 187, 15, 255}));
}

TEST(PaletteApply, PosterisedBandsSplitAtQuarters) {
    const Palette& gameBoy = *Theme::gameBoy().palette;
    ASSERT_TRUE(gameBoy.posterise);
    // Opaque greys 0, 63, 64, 127, 128, 191, 192 have exactly those luminance indices.
    const auto out = gameBoy.apply(row({opaqueGrey(0), opaqueGrey(63), opaqueGrey(64), opaqueGrey(127),
                                        opaqueGrey(128), opaqueGrey(191), opaqueGrey(192)}));
    ASSERT_TRUE(out);
    const Rgba stop1{15, 56, 15, 255}, stop2{47, 97, 47, 255}, stop3{138, 172, 15, 255}, stop4{155, 187, 15, 255};
    EXPECT_EQ(at(*out, 0), stop1);
    EXPECT_EQ(at(*out, 1), stop1);
    EXPECT_EQ(at(*out, 2), stop2);
    EXPECT_EQ(at(*out, 3), stop2);
    EXPECT_EQ(at(*out, 4), stop3);
    EXPECT_EQ(at(*out, 5), stop3);
    EXPECT_EQ(at(*out, 6), stop4);
}

TEST(PaletteApply, BlendedRampHitsEachStopAtItsIndexAndMixesBetween) {
    const Palette& noir = *Theme::noir().palette;
    ASSERT_FALSE(noir.posterise);
    const auto out = noir.apply(row({opaqueGrey(0), opaqueGrey(84), opaqueGrey(85), opaqueGrey(86), opaqueGrey(170),
                                     opaqueGrey(255)}));
    ASSERT_TRUE(out);
    // Stops grey 0.04, 0.3, 0.72, 1.0 -> bytes 10, 76, 183, 255.
    EXPECT_EQ(at(*out, 0)[0], 10);
    EXPECT_EQ(at(*out, 2), (Rgba{76, 76, 76, 255}));
    EXPECT_LT(at(*out, 1)[0], 76);
    EXPECT_GT(at(*out, 3)[0], 76);
    EXPECT_EQ(at(*out, 4)[0], 183);
    EXPECT_EQ(at(*out, 5)[0], 255);

    // Between two stops the entry is their linear mix: with black, red and white at indices 0,
    // 127.5 and 255, index 51 lies 0.4 of the way from black to red.
    const Palette threeStops{{Color::srgb(0, 0, 0), Color::srgb(1, 0, 0), Color::srgb(1, 1, 1)}, false};
    const auto mixed = threeStops.apply(row({opaqueGrey(51)}));
    ASSERT_TRUE(mixed);
    EXPECT_EQ(at(*mixed, 0), (Rgba{102, 0, 0, 255}));
}

TEST(PaletteApply, ResultKeepsSizeAndLeavesTheInputAlone) {
    Bitmap in(3, 2);
    for (std::size_t i = 0; i < in.pixels.size(); ++i) in.pixels[i] = 255;
    const Bitmap copy = in;
    const auto out = Theme::vaporwave().palette->apply(in);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->width, 3);
    EXPECT_EQ(out->height, 2);
    EXPECT_EQ(in.pixels, copy.pixels);
    EXPECT_NE(out->pixels, in.pixels);
}

TEST(PaletteApply, YieldsNothingWithoutTwoStopsOrPixels) {
    const Bitmap pixel = row({opaqueGrey(128)});
    EXPECT_FALSE((Palette{{}, false}.apply(pixel)));
    EXPECT_FALSE((Palette{{Color::srgb(1, 0, 0)}, true}.apply(pixel)));
    EXPECT_FALSE((Palette{{Color::srgb(1, 0, 0)}, false}.apply(pixel)));
    EXPECT_FALSE(Theme::noir().palette->apply(Bitmap{}));
    EXPECT_FALSE(Theme::noir().palette->apply(Bitmap(0, 5)));
}

}  // namespace
}  // namespace swishy
