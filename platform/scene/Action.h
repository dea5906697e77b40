// SPDX-License-Identifier: MIT
// Timed actions run on a node: scale to, move by, fade out, wait, run a callback, group,
// sequence, remove from parent. Linear timing on the scene's clock, which the view's frame
// cycle advances. An Action is an immutable description; running it on a node makes a private
// instance, so one description can run on several nodes.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/core/Geometry.h"

namespace platform {

class Action {
public:
    enum class Kind { ScaleTo, MoveBy, FadeOut, Wait, Run, Group, Sequence, RemoveFromParent };

    static std::shared_ptr<Action> scaleTo(double scale, double seconds);
    static std::shared_ptr<Action> moveBy(Vector delta, double seconds);
    static std::shared_ptr<Action> fadeOut(double seconds);
    static std::shared_ptr<Action> wait(double seconds);
    static std::shared_ptr<Action> run(std::function<void()> callback);
    // All members start together; the group ends with its longest member.
    static std::shared_ptr<Action> group(std::vector<std::shared_ptr<Action>> actions);
    static std::shared_ptr<Action> sequence(std::vector<std::shared_ptr<Action>> actions);
    static std::shared_ptr<Action> removeFromParent();

    Kind kind() const { return kind_; }
    double duration() const { return duration_; }  // seconds
    double value() const { return value_; }
    Vector delta() const { return delta_; }
    const std::function<void()>& callback() const { return callback_; }
    const std::vector<std::shared_ptr<Action>>& members() const { return members_; }

    explicit Action(Kind kind) : kind_(kind) {}

private:
    Kind kind_;
    double duration_ = 0;
    double value_ = 0;
    Vector delta_;
    std::function<void()> callback_;
    std::vector<std::shared_ptr<Action>> members_;
};

}  // namespace platform
