#include "main/model/AirMode.h"

#include "main/model/TextMatch.h"

namespace swishy {

const std::vector<AirMode>& AirMode::all() {
    static const std::vector<AirMode> modes{
        {.id = "low", .name = "Low Air Resistance", .linearDamping = 0.02, .angularDamping = 0.25,
         .tetherDamping = 0.72, .bounceScale = 1.18},
        {.id = "medium", .name = "Medium Air Resistance", .linearDamping = 0.12, .angularDamping = 0.55,
         .tetherDamping = 1.0, .bounceScale = 1.0},
        {.id = "high", .name = "High Air Resistance", .linearDamping = 0.95, .angularDamping = 1.6,
         .tetherDamping = 1.65, .bounceScale = 0.78},
    };
    return modes;
}

const AirMode& AirMode::low() { return all()[0]; }
const AirMode& AirMode::medium() { return all()[1]; }
const AirMode& AirMode::high() { return all()[2]; }

const AirMode& AirMode::named(const std::string& id) {
    for (const AirMode& m : all())
        if (m.id == id) return m;
    return medium();
}

const AirMode* AirMode::find(const std::string& text) {
    for (const AirMode& m : all())
        if (equalIgnoringCase(m.id, text) || equalIgnoringCase(m.name, text)) return &m;
    return nullptr;
}

}  // namespace swishy
