#include "main/model/HoopGeometry.h"

#include <algorithm>
#include <cmath>

namespace swishy {

using platform::Point;
using platform::Rect;

double HoopGeometry::x(double fraction) const {
    const double w = width();
    return flipped ? origin.x + w - fraction * w : origin.x + fraction * w;
}

double HoopGeometry::mirroredX(double unflippedX) const {
    return flipped ? origin.x + width() - (unflippedX - origin.x) : unflippedX;
}

namespace {

// Half of the taper's share of the rim span comes off each side of the net's bottom.
double netInset(const HoopGeometry& g) {
    return g.art.netTaper * (g.art.backboardX * g.width() - g.art.rimTipX * g.width()) / 2;
}

}  // namespace

Point HoopGeometry::netBottomTip() const {
    return {mirroredX(origin.x + art.rimTipX * width() + netInset(*this)), rimLineY() - netDropHeight()};
}

Point HoopGeometry::netBottomBack() const {
    return {mirroredX(origin.x + art.backboardX * width() - netInset(*this)), rimLineY() - netDropHeight()};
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
    const double t = rimTip().x;
    const double b = rimBack().x;
    const double drop = netDropHeight();
    const Rect rimAndNet{std::min(t, b) - r, rimLineY() - drop - r, std::abs(b - t) + 2 * r, drop + 2 * r};
    Rect result = backboardRect().united(rimAndNet);
    if (includingStand) result = result.united(poleRect()).united(baseRect());
    return result;
}

Rect HoopGeometry::scoreSensorRect() const {
    const double w = width();
    const double t = origin.x + art.rimTipX * w;
    const double b = origin.x + art.backboardX * w;
    // The middle half of the rim span; the strip's bottom 5.5 % of the box height below the rim
    // line, its height 1.2 % of the box height.
    return mirrored({t + (b - t) / 4, rimLineY() - 0.055 * height, (b - t) / 2, 0.012 * height});
}

}  // namespace swishy
