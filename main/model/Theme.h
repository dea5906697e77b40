// SPDX-License-Identifier: MIT
// One look of the hoop: texture set, palette, proportions and net style. The five built-in
// themes are constants made once on first use; lookups by id never fail.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "main/model/HoopArt.h"
#include "main/model/NetStyle.h"
#include "main/model/Palette.h"

namespace swishy {

struct Theme {
    std::string id;        // stored under "themeID"; key of the theme's menu item
    std::string name;      // menu title
    HoopArt art;
    std::string textures;  // texture set: "hoop-", "stand-", "rim-", "ball-" + this
    std::optional<Palette> palette;  // absent: the images keep their own colours
    NetStyle net;

    static const Theme& classic();
    static const Theme& gameBoy();
    static const Theme& noir();
    static const Theme& vaporwave();
    static const Theme& blueprint();
    // The five themes in menu order: classic, gameBoy, noir, vaporwave, blueprint.
    static const std::vector<Theme>& all();
    // The first theme whose id equals `id` exactly, else the classic theme.
    static const Theme& named(const std::string& id);
    // The theme whose id or menu title is `text`, ignoring ASCII case ("Game Boy", "classic",
    // "NOIR"); nothing when none is.
    static const Theme* find(const std::string& text);

    // The proportions every built-in theme carries.
    static const HoopArt& builtInArt();

    bool operator==(const Theme&) const = default;
};

}  // namespace swishy
