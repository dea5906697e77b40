#include "platform/scene/Action.h"

#include <algorithm>
#include <cassert>

#include "platform/scene/Node.h"
#include "platform/scene/RunningAction.h"

namespace platform {

namespace {
// Frame times are sums of 1/60 s steps; treat an action as done when it is this close to its end.
constexpr double kTimeEpsilon = 1e-9;

}  // namespace

std::shared_ptr<Action> Action::scaleTo(double scale, double seconds) {
    auto a = std::make_shared<Action>(Kind::ScaleTo);
    a->duration_ = std::max(0.0, seconds);
    a->value_ = scale;
    return a;
}

std::shared_ptr<Action> Action::moveBy(Vector delta, double seconds) {
    auto a = std::make_shared<Action>(Kind::MoveBy);
    a->duration_ = std::max(0.0, seconds);
    a->delta_ = delta;
    return a;
}

std::shared_ptr<Action> Action::fadeOut(double seconds) {
    auto a = std::make_shared<Action>(Kind::FadeOut);
    a->duration_ = std::max(0.0, seconds);
    return a;
}

std::shared_ptr<Action> Action::wait(double seconds) {
    auto a = std::make_shared<Action>(Kind::Wait);
    a->duration_ = std::max(0.0, seconds);
    return a;
}

std::shared_ptr<Action> Action::run(std::function<void()> callback) {
    auto a = std::make_shared<Action>(Kind::Run);
    a->callback_ = std::move(callback);
    return a;
}

std::shared_ptr<Action> Action::group(std::vector<std::shared_ptr<Action>> actions) {
    auto a = std::make_shared<Action>(Kind::Group);
    for (const auto& m : actions) {
        assert(m && "Action::group: members must not be null");
        a->duration_ = std::max(a->duration_, m->duration());
    }
    a->members_ = std::move(actions);
    return a;
}

std::shared_ptr<Action> Action::sequence(std::vector<std::shared_ptr<Action>> actions) {
    auto a = std::make_shared<Action>(Kind::Sequence);
    for (const auto& m : actions) {
        assert(m && "Action::sequence: members must not be null");
        a->duration_ += m->duration();
    }
    a->members_ = std::move(actions);
    return a;
}

std::shared_ptr<Action> Action::removeFromParent() { return std::make_shared<Action>(Kind::RemoveFromParent); }

RunningAction::RunningAction(std::shared_ptr<const Action> a) : action(std::move(a)) {
    for (const auto& m : action->members()) members.push_back(std::make_unique<RunningAction>(m));
}

double RunningAction::advance(Node& node, double dt) {
    if (finished) return dt;
    const Action& a = *action;
    if (!started) {
        started = true;
        switch (a.kind()) {
        case Action::Kind::ScaleTo:
            startX = node.xScale();
            startY = node.yScale();
            break;
        case Action::Kind::FadeOut:
            startX = node.alpha();
            break;
        default:
            break;
        }
    }

    switch (a.kind()) {
    case Action::Kind::ScaleTo:
    case Action::Kind::MoveBy:
    case Action::Kind::FadeOut:
    case Action::Kind::Wait: {
        const double d = a.duration();
        const double before = elapsed;
        elapsed += dt;
        const bool done = elapsed >= d - kTimeEpsilon;
        const double p = done || d <= 0 ? 1.0 : elapsed / d;
        if (a.kind() == Action::Kind::ScaleTo) {
            node.setXScale(startX + (a.value() - startX) * p);
            node.setYScale(startY + (a.value() - startY) * p);
        } else if (a.kind() == Action::Kind::MoveBy) {
            node.setPosition(node.position() + a.delta() * (p - applied));
            applied = p;
        } else if (a.kind() == Action::Kind::FadeOut) {
            node.setAlpha(startX * (1 - p));
        }
        if (!done) return -1;
        finished = true;
        return std::max(0.0, dt - std::max(0.0, d - before));
    }
    case Action::Kind::Run:
        finished = true;
        if (a.callback()) a.callback()();
        return dt;
    case Action::Kind::RemoveFromParent:
        finished = true;
        node.removeFromParent();
        return dt;
    case Action::Kind::Group: {
        double leftover = dt;
        bool all = true;
        for (auto& m : members) {
            if (m->finished) continue;
            const double left = m->advance(node, dt);
            if (left < 0) {
                all = false;
            } else {
                leftover = std::min(leftover, left);
            }
        }
        elapsed += dt;
        if (!all) return -1;
        // The group ends with its longest member: what that member left over is left over here.
        finished = true;
        return leftover;
    }
    case Action::Kind::Sequence: {
        double left = dt;
        while (current < members.size()) {
            const double rest = members[current]->advance(node, left);
            if (rest < 0) return -1;
            left = rest;
            ++current;
        }
        finished = true;
        return left;
    }
    }
    return dt;
}

}  // namespace platform
