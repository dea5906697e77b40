// SPDX-License-Identifier: MIT
// The built-in themes and the lookup that turns a stored id back into one.
#include "main/model/Theme.h"

#include <gtest/gtest.h>

namespace swishy {
namespace {

using platform::Color;

TEST(Theme, AllListsTheFiveThemesInMenuOrder) {
    struct Row {
        const Theme& theme;
        const char* id;
        const char* name;
    };
    const Row rows[] = {{Theme::classic(), "sor", "Classic"},
                        {Theme::gameBoy(), "gameboy", "Game Boy"},
                        {Theme::noir(), "noir", "Noir"},
                        {Theme::vaporwave(), "vapor", "Vaporwave"},
                        {Theme::blueprint(), "blueprint", "Blueprint"}};
    ASSERT_EQ(Theme::all().size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(rows[i].id);
        EXPECT_EQ(&Theme::all()[i], &rows[i].theme);
        EXPECT_EQ(rows[i].theme.id, rows[i].id);
        EXPECT_EQ(rows[i].theme.name, rows[i].name);
        EXPECT_EQ(rows[i].theme.textures, "sor");
        EXPECT_EQ(rows[i].theme.art, Theme::builtInArt());
    }
}

TEST(Theme, BuiltInArtProportions) {
    const HoopArt& a = Theme::builtInArt();
    const double values[] = {a.aspect,          a.rimY,          a.rimThickness, a.rimTipX,   a.backboardX,
                             a.backboardThickness, a.backboardBottom, a.backboardTop, a.poleX,  a.poleThickness,
                             a.poleTop,         a.baseHeight,    a.baseLeft,     a.baseRight, a.netDrop,
                             a.netTaper};
    const double expected[] = {0.435, 0.707, 0.022, 0.045, 0.52,  0.159, 0.69, 0.98,
                               0.8545, 0.125, 0.9,  0.03,  0.711, 0.998, 0.115, 0.3};
    for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(values[i], expected[i]) << "field " << i;
}

TEST(Theme, Palettes) {
    EXPECT_FALSE(Theme::classic().palette.has_value());

    struct Row {
        const Theme& theme;
        bool posterise;
        Color first, last;
    };
    const Row rows[] = {
        {Theme::gameBoy(), true, Color::srgb(0.059, 0.22, 0.059), Color::srgb(0.608, 0.737, 0.059)},
        {Theme::noir(), false, Color::grey(0.04), Color::grey(1.0)},
        {Theme::vaporwave(), false, Color::srgb(0.17, 0.06, 0.33), Color::srgb(0.49, 0.98, 1.0)},
        {Theme::blueprint(), false, Color::srgb(0.04, 0.16, 0.33), Color::srgb(0.93, 0.98, 1.0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.theme.id);
        ASSERT_TRUE(row.theme.palette.has_value());
        const Palette& p = *row.theme.palette;
        ASSERT_EQ(p.stops.size(), 4u);
        EXPECT_EQ(p.posterise, row.posterise);
        EXPECT_EQ(p.stops.front(), row.first);
        EXPECT_EQ(p.stops.back(), row.last);
    }
    EXPECT_EQ(Theme::vaporwave().palette->stops[1], Color::srgb(0.62, 0.19, 0.64));
    EXPECT_EQ(Theme::noir().palette->stops[2], Color::grey(0.72));
}

TEST(Theme, NetStyles) {
    using C = std::optional<Color>;
    struct Row {
        const Theme& theme;
        Color color;
        double grid, width;
        C glow, shadow, highlight;
    };
    const Row rows[] = {
        {Theme::classic(), Color::srgb(0.69, 0.71, 0.77), 146, 0, std::nullopt, Color::srgb(0.17, 0.18, 0.23),
         Color::srgb(0.94, 0.95, 0.98)},
        {Theme::gameBoy(), Color::srgb(0.608, 0.737, 0.059), 110, 0, std::nullopt, Color::srgb(0.059, 0.22, 0.059),
         std::nullopt},
        {Theme::noir(), Color::grey(0.78), 146, 0, std::nullopt, Color::grey(0.1), Color::grey(1.0)},
        {Theme::vaporwave(), Color::srgb(1.0, 0.55, 0.82), 0, 2, Color::srgb(0.35, 0.92, 1.0),
         Color::srgb(0.22, 0.07, 0.38), Color::srgb(1.0, 0.88, 0.96)},
        {Theme::blueprint(), Color::srgb(0.8, 0.93, 1.0, 0.95), 146, 0, std::nullopt, Color::srgb(0.04, 0.14, 0.29),
         Color::grey(1.0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.theme.id);
        const NetStyle& s = row.theme.net;
        EXPECT_EQ(s.color, row.color);
        EXPECT_EQ(s.grid, row.grid);
        EXPECT_EQ(s.width, row.width);
        EXPECT_TRUE(s.dash.empty());
        EXPECT_EQ(s.glow, row.glow);
        EXPECT_EQ(s.shadow, row.shadow);
        EXPECT_EQ(s.highlight, row.highlight);
    }
}

TEST(Theme, NamedFindsExactIdsAndFallsBackToClassic) {
    struct Row {
        const char* lookup;
        const char* expectedId;
    };
    const Row rows[] = {
        {"sor", "sor"},         {"classic", "sor"},     // the constant's name is not an id
        {"gameboy", "gameboy"}, {"gameBoy", "sor"},     // case matters
        {"GAMEBOY", "sor"},     {"vapor", "vapor"},
        {"vaporwave", "sor"},   {"", "sor"},
        {"noir", "noir"},       {"blueprint", "blueprint"},
        {"noir ", "sor"},       {"Sor", "sor"},
    };
    for (const Row& row : rows) EXPECT_EQ(Theme::named(row.lookup).id, row.expectedId) << "'" << row.lookup << "'";
    EXPECT_EQ(Theme::named("vaporwave"), Theme::classic());
}

// What a person types (a script, a command line) finds a theme by id or menu title in any case;
// anything else finds nothing rather than the classic theme.
TEST(Theme, FindTakesIdsAndTitlesInAnyCase) {
    struct Row {
        const char* text;
        const char* expectedId;  // nullptr: nothing found
    };
    const Row rows[] = {{"noir", "noir"},       {"Noir", "noir"},           {"NOIR", "noir"},
                        {"Game Boy", "gameboy"}, {"game boy", "gameboy"},   {"GameBoy", "gameboy"},
                        {"classic", "sor"},      {"Classic", "sor"},        {"SOR", "sor"},
                        {"Vaporwave", "vapor"},  {"vapor", "vapor"},        {"Blueprint", "blueprint"},
                        {"", nullptr},           {"Game  Boy", nullptr},    {"noir ", nullptr},
                        {"high", nullptr},       {"n\xc3\xb6ir", nullptr}};
    for (const Row& row : rows) {
        const Theme* found = Theme::find(row.text);
        if (row.expectedId) {
            ASSERT_NE(found, nullptr) << "'" << row.text << "'";
            EXPECT_EQ(found->id, row.expectedId) << "'" << row.text << "'";
        } else {
            EXPECT_EQ(found, nullptr) << "'" << row.text << "' found " << found->id;
        }
    }
}

TEST(Theme, EveryThemeIsFoundByItsOwnId) {
    for (const Theme& theme : Theme::all()) EXPECT_EQ(&Theme::named(theme.id), &theme) << theme.id;
}

TEST(Theme, PalettesHaveAtLeastTwoStops) {
    for (const Theme& theme : Theme::all()) {
        if (theme.palette) {
            EXPECT_GE(theme.palette->stops.size(), 2u) << theme.id;
        }
    }
}

}  // namespace
}  // namespace swishy
