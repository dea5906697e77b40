// SPDX-License-Identifier: MIT
// One setting of air resistance: the ball's damping, the tether's damping factor and the
// bounce's speed factor. Three built-in modes; lookups by id never fail.
#pragma once

#include <string>
#include <vector>

namespace swishy {

struct AirMode {
    std::string id;    // stored under "airModeID"; key of the mode's menu item
    std::string name;  // menu title
    double linearDamping = 0;
    double angularDamping = 0;
    double tetherDamping = 1;  // factor on the tether's damping while dragging
    double bounceScale = 1;    // factor on the bounce speed

    static const AirMode& low();
    static const AirMode& medium();
    static const AirMode& high();
    // low, medium, high: menu order.
    static const std::vector<AirMode>& all();
    // "low", "medium" or "high" exactly, else the medium mode.
    static const AirMode& named(const std::string& id);
    // The mode whose id or menu title is `text`, ignoring ASCII case ("High", "low air
    // resistance"); nothing when none is.
    static const AirMode* find(const std::string& text);

    bool operator==(const AirMode&) const = default;
};

}  // namespace swishy
