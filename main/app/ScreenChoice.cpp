#include "main/app/ScreenChoice.h"

#include <algorithm>

namespace swishy {

std::optional<platform::Monitor> chooseMonitor(const std::vector<platform::Monitor>& monitors,
                                               const std::string& chosen) {
    if (monitors.empty()) return std::nullopt;
    auto named = [&](const platform::Monitor& m) { return !chosen.empty() && m.name == chosen; };
    if (auto it = std::find_if(monitors.begin(), monitors.end(), named); it != monitors.end()) return *it;
    auto primary = [](const platform::Monitor& m) { return m.primary; };
    if (auto it = std::find_if(monitors.begin(), monitors.end(), primary); it != monitors.end()) return *it;
    return monitors.front();
}

std::string screenItemTitle(const platform::Monitor& monitor) {
    return monitor.hint.empty() ? monitor.name : monitor.name + " (" + monitor.hint + ")";
}

}  // namespace swishy
