#include "platform/desktop/x11/WorkArea.h"

#include <algorithm>

namespace platform::x11 {

std::optional<Strut> Strut::fromCardinals(const std::vector<long>& v, int rootWidth, int rootHeight) {
    auto at = [&](std::size_t i) { return int(std::clamp<long>(v[i], 0, 1 << 20)); };
    Strut s;
    if (v.size() == 12) {
        s = {at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7), at(8), at(9), at(10), at(11)};
    } else if (v.size() == 4) {
        s.left = at(0), s.right = at(1), s.top = at(2), s.bottom = at(3);
        s.leftStartY = s.rightStartY = 0;
        s.leftEndY = s.rightEndY = rootHeight - 1;
        s.topStartX = s.bottomStartX = 0;
        s.topEndX = s.bottomEndX = rootWidth - 1;
    } else {
        return std::nullopt;
    }
    return s;
}

namespace {

// A reserved band; none when it has no thickness or no length.
PixelRect band(int x, int y, int width, int height) { return width > 0 && height > 0 ? PixelRect{x, y, width, height} : PixelRect{}; }

}  // namespace

PixelRect workAreaFromStruts(const PixelRect& monitor, const std::vector<Strut>& struts, int rootWidth,
                             int rootHeight) {
    int x0 = monitor.x, y0 = monitor.y, x1 = monitor.x + monitor.width, y1 = monitor.y + monitor.height;
    for (const Strut& s : struts) {
        const PixelRect left = band(0, s.leftStartY, s.left, s.leftEndY - s.leftStartY + 1);
        const PixelRect right = band(rootWidth - s.right, s.rightStartY, s.right, s.rightEndY - s.rightStartY + 1);
        const PixelRect top = band(s.topStartX, 0, s.topEndX - s.topStartX + 1, s.top);
        const PixelRect bottom = band(s.bottomStartX, rootHeight - s.bottom, s.bottomEndX - s.bottomStartX + 1, s.bottom);
        if (!left.intersected(monitor).isEmpty()) x0 = std::max(x0, left.x + left.width);
        if (!right.intersected(monitor).isEmpty()) x1 = std::min(x1, right.x);
        if (!top.intersected(monitor).isEmpty()) y0 = std::max(y0, top.y + top.height);
        if (!bottom.intersected(monitor).isEmpty()) y1 = std::min(y1, bottom.y);
    }
    if (x1 <= x0 || y1 <= y0) return monitor;
    return {x0, y0, x1 - x0, y1 - y0};
}

std::optional<PixelRect> workAreaFromList(const PixelRect& monitor, const std::vector<long>& values) {
    for (std::size_t i = 0; i + 3 < values.size(); i += 4) {
        const PixelRect area{int(values[i]), int(values[i + 1]), int(values[i + 2]), int(values[i + 3])};
        if (!area.isEmpty() && monitor.contains(area)) return area;
    }
    return std::nullopt;
}

}  // namespace platform::x11
