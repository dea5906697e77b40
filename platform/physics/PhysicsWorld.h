// SPDX-License-Identifier: MIT
// The physics world: gravity, bodies, fixed-substep stepping and contact starts queued during
// the step and handed out after it. Works on Box2D 2.4 internally at 150 points per metre;
// the interface speaks scene points, except gravity, which is in metres per second squared.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Geometry.h"
#include "platform/physics/PhysicsBody.h"

namespace platform {

struct Contact {
    std::shared_ptr<PhysicsBody> bodyA;
    std::shared_ptr<PhysicsBody> bodyB;
};

class PhysicsWorld {
public:
    static constexpr double pointsPerMetre = 150;
    static constexpr double fixedStep = 1.0 / 120;  // seconds per substep
    static constexpr int maxSubsteps = 8;           // per call of step(); the rest is dropped

    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    Vector gravity() const;                  // metres per second squared
    void setGravity(Vector metresPerSecondSquared);

    // Adds the body at the given scene position and rotation. A body belongs to at most one
    // world; adding it twice is a programmer error.
    void add(const std::shared_ptr<PhysicsBody>& body, Point position, double rotationRadians);
    void remove(PhysicsBody& body);
    std::size_t bodyCount() const;

    // Advances by dt seconds in fixed substeps from an accumulator, at most maxSubsteps per call.
    // Contact starts met during the substeps are queued; returns the number of substeps run.
    int step(double dt);

    // The contact starts queued since the last call, in the order they happened.
    std::vector<Contact> takeContacts();

    // Bodies in the order they were added, for reading back positions after a step.
    const std::vector<std::shared_ptr<PhysicsBody>>& bodies() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
