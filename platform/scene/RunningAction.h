// SPDX-License-Identifier: MIT
// Internal: the running instance of an Action on one node, with the state each kind needs.
// Not part of the scene graph's interface.
#pragma once

#include <memory>
#include <vector>

#include "platform/scene/Action.h"

namespace platform {

class Node;

struct RunningAction {
    explicit RunningAction(std::shared_ptr<const Action> a);

    // Advances by dt seconds. Returns the time left over once the action has finished (>= 0),
    // or a negative value while it is still running.
    double advance(Node& node, double dt);

    std::shared_ptr<const Action> action;
    double elapsed = 0;
    bool started = false;
    bool finished = false;
    bool cancelled = false;
    double startX = 0, startY = 0;  // scale-to: scales at the start; fade-out: alpha in startX
    double applied = 0;             // move-by: fraction of the delta already applied
    std::size_t current = 0;        // sequence: index of the running member
    std::vector<std::unique_ptr<RunningAction>> members;
};

}  // namespace platform
