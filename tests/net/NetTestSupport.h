// SPDX-License-Identifier: MIT
// Geometries and styles shared by the net's tests.
#pragma once

#include <memory>
#include <vector>

#include "main/net/NetNode.h"
#include "main/model/Theme.h"

namespace swishy::nettest {

constexpr double kHeight = 520;
constexpr double kW = 0.435 * kHeight;

inline HoopGeometry builtIn(bool flipped = false, platform::Point origin = {0, 0}) {
    return {.art = Theme::builtInArt(), .height = kHeight, .origin = origin, .flipped = flipped};
}

// A 100 x 100 box whose net hangs from (0, 100)-(100, 100) straight down to y = 0: a 2 x 2 net
// of it is a unit square of side 100, with easy numbers.
inline HoopGeometry square() {
    HoopGeometry g;
    g.art.aspect = 1;
    g.art.rimY = 1;
    g.art.rimTipX = 0;
    g.art.backboardX = 1;
    g.art.netDrop = 1;
    g.art.netTaper = 0;
    g.height = 100;
    return g;
}

// Only the strand colour: no glow, shadow or highlight.
inline NetStyle plainStyle() {
    NetStyle style;
    style.color = platform::Color::srgb(0.5, 0.6, 0.7);
    return style;
}

inline std::shared_ptr<NetNode> classicNet(bool flipped = false) {
    return NetNode::make(builtIn(flipped), 7, 6, Theme::classic().net, kHeight / Theme::classic().net.grid);
}

// The start points of the subpaths of a path.
inline std::vector<platform::Point> moves(const platform::Path& path) {
    std::vector<platform::Point> out;
    for (const auto& e : path.elements())
        if (e.kind == platform::Path::Kind::Move) out.push_back(e.p);
    return out;
}

}  // namespace swishy::nettest
