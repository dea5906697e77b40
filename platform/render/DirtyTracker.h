// SPDX-License-Identifier: MIT
// Finds what to repaint between two frames: every drawn node of the scene is remembered with
// its drawn bounds and a fingerprint of everything that shapes its pixels (its own content and
// the transform, alpha and z of it and its ancestors). A node that is new, gone or whose
// fingerprint changed makes its old and new bounds dirty; the dirty rectangles are then merged
// where they touch, so that each area is painted once. No Qt, no window: tested headless.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/core/Geometry.h"

namespace platform {
class Node;
class Scene;
}  // namespace platform

namespace platform {

class DirtyTracker {
public:
    // The scene rectangles to repaint since the last call (all drawn nodes on the first call,
    // or after reset), merged and disjoint.
    std::vector<platform::Rect> update(const platform::Scene& scene);
    // Forgets the last frame: the next update repaints every drawn node.
    void reset() { entries_.clear(); }

    // Nodes remembered from the last update (tests).
    std::size_t nodeCount() const { return entries_.size(); }

private:
    struct Entry {
        std::weak_ptr<const platform::Node> node;  // tells a reused address from the same node
        std::uint64_t fingerprint = 0;
        platform::Rect bounds;
        bool seen = false;
    };
    void visit(const platform::Node& node, std::uint64_t inherited, std::vector<platform::Rect>& dirty);

    std::unordered_map<const platform::Node*, Entry> entries_;
};

// Unions rectangles that overlap or touch, until the rest are apart. Empty ones are dropped.
std::vector<platform::Rect> mergeTouching(std::vector<platform::Rect> rects);

}  // namespace platform
