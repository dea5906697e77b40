#include "main/model/Theme.h"

#include "main/model/TextMatch.h"

namespace swishy {

using platform::Color;

namespace {

std::vector<Theme> makeThemes() {
    const HoopArt art = Theme::builtInArt();
    const auto rgb = [](double r, double g, double b) { return Color::srgb(r, g, b); };
    const auto grey = [](double w) { return Color::grey(w); };

    Theme classic{.id = "sor", .name = "Classic", .art = art, .textures = "sor", .palette = std::nullopt,
                  .net = {.color = rgb(0.69, 0.71, 0.77), .grid = 146, .width = 0, .dash = {},
                          .glow = std::nullopt, .shadow = rgb(0.17, 0.18, 0.23), .highlight = rgb(0.94, 0.95, 0.98)}};
    Theme gameBoy{.id = "gameboy", .name = "Game Boy", .art = art, .textures = "sor",
                  .palette = Palette{{rgb(0.059, 0.22, 0.059), rgb(0.188, 0.384, 0.188), rgb(0.545, 0.675, 0.059),
                                      rgb(0.608, 0.737, 0.059)},
                                     true},
                  .net = {.color = rgb(0.608, 0.737, 0.059), .grid = 110, .width = 0, .dash = {},
                          .glow = std::nullopt, .shadow = rgb(0.059, 0.22, 0.059), .highlight = std::nullopt}};
    Theme noir{.id = "noir", .name = "Noir", .art = art, .textures = "sor",
               .palette = Palette{{grey(0.04), grey(0.3), grey(0.72), grey(1.0)}, false},
               .net = {.color = grey(0.78), .grid = 146, .width = 0, .dash = {}, .glow = std::nullopt,
                       .shadow = grey(0.1), .highlight = grey(1.0)}};
    Theme vaporwave{.id = "vapor", .name = "Vaporwave", .art = art, .textures = "sor",
                    .palette = Palette{{rgb(0.17, 0.06, 0.33), rgb(0.62, 0.19, 0.64), rgb(1.0, 0.31, 0.64),
                                        rgb(0.49, 0.98, 1.0)},
                                       false},
                    .net = {.color = rgb(1.0, 0.55, 0.82), .grid = 0, .width = 2, .dash = {},
                            .glow = rgb(0.35, 0.92, 1.0), .shadow = rgb(0.22, 0.07, 0.38),
                            .highlight = rgb(1.0, 0.88, 0.96)}};
    Theme blueprint{.id = "blueprint", .name = "Blueprint", .art = art, .textures = "sor",
                    .palette = Palette{{rgb(0.04, 0.16, 0.33), rgb(0.09, 0.33, 0.56), rgb(0.56, 0.82, 1.0),
                                        rgb(0.93, 0.98, 1.0)},
                                       false},
                    .net = {.color = Color::srgb(0.8, 0.93, 1.0, 0.95), .grid = 146, .width = 0, .dash = {},
                            .glow = std::nullopt, .shadow = rgb(0.04, 0.14, 0.29), .highlight = grey(1.0)}};
    return {classic, gameBoy, noir, vaporwave, blueprint};
}

}  // namespace

const HoopArt& Theme::builtInArt() {
    static const HoopArt art{.aspect = 0.435,
                             .rimY = 0.707,
                             .rimThickness = 0.022,
                             .rimTipX = 0.045,
                             .backboardX = 0.52,
                             .backboardThickness = 0.159,
                             .backboardBottom = 0.69,
                             .backboardTop = 0.98,
                             .poleX = 0.8545,
                             .poleThickness = 0.125,
                             .poleTop = 0.9,
                             .baseHeight = 0.03,
                             .baseLeft = 0.711,
                             .baseRight = 0.998,
                             .netDrop = 0.115,
                             .netTaper = 0.3};
    return art;
}

const std::vector<Theme>& Theme::all() {
    static const std::vector<Theme> themes = makeThemes();
    return themes;
}

const Theme& Theme::classic() { return all()[0]; }
const Theme& Theme::gameBoy() { return all()[1]; }
const Theme& Theme::noir() { return all()[2]; }
const Theme& Theme::vaporwave() { return all()[3]; }
const Theme& Theme::blueprint() { return all()[4]; }

const Theme& Theme::named(const std::string& id) {
    for (const Theme& t : all())
        if (t.id == id) return t;
    return classic();
}

const Theme* Theme::find(const std::string& text) {
    for (const Theme& t : all())
        if (equalIgnoringCase(t.id, text) || equalIgnoringCase(t.name, text)) return &t;
    return nullptr;
}

}  // namespace swishy
