#include "main/model/HoopGeometry.h"

#include <algorithm>
#include <cmath>

namespace swishy {

using platform::Rect;

double HoopGeometry::x(double fraction) const {
    const double w = width();
    return flipped ? origin.x + w - fraction * w : origin.x + fraction * w;
}

Rect HoopGeometry::mirrored(const Rect& r) const {
    if (!flipped) return r;
    const double w = width();
    return {origin.x + w - (r.origin.x + r.size.width - origin.x), r.origin.y, r.size.width, r.size.height};
}

Rect HoopGeometry::baseRect() const {
    const double w = width();
    return mirrored({origin.x + art.baseLeft * w, origin.y, (art.baseRight - art.baseLeft) * w, art.baseHeight * height});
}

Rect HoopGeometry::poleRect() const {
    const double w = width();
    return mirrored({origin.x + art.poleX * w - 0.5 * art.poleThickness * w, origin.y, art.poleThickness * w,
                     art.poleTop * height});
}

Rect HoopGeometry::backboardRect() const {
    const double w = width();
    return mirrored({origin.x + art.backboardX * w, origin.y + art.backboardBottom * height,
                     art.backboardThickness * w, (art.backboardTop - art.backboardBottom) * height});
}

std::array<Rect, 3> HoopGeometry::grabRects() const { return {baseRect(), poleRect(), backboardRect()}; }

Rect HoopGeometry::contentBounds(bool includingStand) const {
    const double r = art.rimThickness * height;
    const double t = x(art.rimTipX);
    const double b = x(art.backboardX);
    const double rimLine = y(art.rimY);
    const double drop = art.netDrop * height;
    const Rect rimAndNet{std::min(t, b) - r, rimLine - drop - r, std::abs(b - t) + 2 * r, drop + 2 * r};
    Rect result = backboardRect().united(rimAndNet);
    if (includingStand) result = result.united(poleRect()).united(baseRect());
    return result;
}

Rect HoopGeometry::scoreSensorRect() const {
    const double w = width();
    const double t = origin.x + art.rimTipX * w;
    const double b = origin.x + art.backboardX * w;
    return mirrored({t + 0.25 * (b - t), origin.y + art.rimY * height - 0.055 * height, 0.5 * (b - t), 0.012 * height});
}

}  // namespace swishy
