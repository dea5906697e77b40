#include "main/scene/WindowLedges.h"

#include <algorithm>
#include <cmath>

namespace swishy {

std::vector<Ledge> visibleLedges(const std::vector<platform::Rect>& windows, platform::Size scene) {
    std::vector<Ledge> ledges;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const platform::Rect& w = windows[i];
        const double y = w.maxY();
        if (w.isEmpty() || !std::isfinite(y) || y <= 0 || y >= scene.height) continue;
        // The edge as pieces, cut by every window above that covers its line.
        std::vector<std::pair<double, double>> pieces{{std::max(0.0, w.minX()), std::min(scene.width, w.maxX())}};
        for (std::size_t j = i + 1; j < windows.size() && !pieces.empty(); ++j) {
            const platform::Rect& above = windows[j];
            if (above.isEmpty() || y < above.minY() || y > above.maxY()) continue;
            std::vector<std::pair<double, double>> left;
            for (const auto& [a, b] : pieces) {
                if (above.maxX() <= a || above.minX() >= b) {
                    left.push_back({a, b});
                    continue;
                }
                if (above.minX() > a) left.push_back({a, above.minX()});
                if (above.maxX() < b) left.push_back({above.maxX(), b});
            }
            pieces = std::move(left);
        }
        for (const auto& [a, b] : pieces)
            if (b - a >= minLedgeLength) ledges.push_back({a, b, y});
    }
    return ledges;
}

double distanceToLedge(platform::Point p, const Ledge& ledge) {
    const double x = std::clamp(p.x, ledge.left, ledge.right);
    return std::hypot(p.x - x, p.y - ledge.y);
}

}  // namespace swishy
