// SPDX-License-Identifier: MIT
// The net's passes written plainly, one link or point at a time in link and index order: the
// reference that the step's reordered, paired schedules must equal bit for bit, and the single
// passes the relaxation and stretch tests look at. Same arithmetic as the net's own, on its
// public points and links.
#pragma once

#include <algorithm>
#include <cmath>

#include "main/net/NetNode.h"

namespace swishy::nettest {

// One relaxation pass over the links: each stretched or squeezed link moves its free ends by its
// stiffness times the error, shared half and half when both ends are free.
inline void relaxPass(NetNode& net) {
    for (const Link& l : net.links) {
        const bool freeA = !net.isPinned(l.a), freeB = !net.isPinned(l.b);
        if (!freeA && !freeB) continue;
        const double share = l.stiffness * (freeA && freeB ? 0.5 : 1.0);
        const platform::Point pa = net.pos[std::size_t(l.a)], pb = net.pos[std::size_t(l.b)];
        const double dx = pb.x - pa.x, dy = pb.y - pa.y;
        const double len = std::max(std::sqrt(dx * dx + dy * dy), NetNode::minLength);
        const double k = share * ((len - l.rest) / len);
        if (freeA) net.pos[std::size_t(l.a)] = {pa.x + dx * k, pa.y + dy * k};
        if (freeB) net.pos[std::size_t(l.b)] = {pb.x - dx * k, pb.y - dy * k};
    }
}

// One pass over the free points: a point inside the ball (grown by half a net pixel, at least
// one point) goes onto its rim, with `old` alongside, so the push adds no velocity.
inline void pushOutOfBall(NetNode& net, platform::Point centre, double ballRadius) {
    const double reach = ballRadius + std::max(2.0, net.pixel) * 0.5;
    for (std::size_t j = std::size_t(net.cols); j < net.pos.size(); ++j) {
        const double vx = net.pos[j].x - centre.x, vy = net.pos[j].y - centre.y;
        const double d = std::sqrt(vx * vx + vy * vy);
        if (d < reach && d > NetNode::minLength) {
            const double k = (reach - d) / d;
            const platform::Vector push{vx * k, vy * k};
            net.pos[j] += push;
            net.old[j] += push;
        }
    }
}

// One stretch-limit pass over the structural links (the shear diagonals may stretch freely): a
// link longer than maxStretch rest lengths is brought back to it, moving `old` alongside.
inline void limitStretchPass(NetNode& net) {
    for (const Link& l : net.links) {
        const bool freeA = !net.isPinned(l.a), freeB = !net.isPinned(l.b);
        if ((!freeA && !freeB) || l.stiffness < 1) continue;
        const double limit = l.rest * NetNode::maxStretch;
        const double dx = net.pos[std::size_t(l.b)].x - net.pos[std::size_t(l.a)].x;
        const double dy = net.pos[std::size_t(l.b)].y - net.pos[std::size_t(l.a)].y;
        const double len = std::sqrt(dx * dx + dy * dy);
        if (len > limit && len > NetNode::minLength) {
            const double k = (len - limit) / len * (freeA && freeB ? 0.5 : 1.0);
            const platform::Vector v{dx * k, dy * k};
            if (freeA) {
                net.pos[std::size_t(l.a)] += v;
                net.old[std::size_t(l.a)] += v;
            }
            if (freeB) {
                net.pos[std::size_t(l.b)] -= v;
                net.old[std::size_t(l.b)] -= v;
            }
        }
    }
}

}  // namespace swishy::nettest
