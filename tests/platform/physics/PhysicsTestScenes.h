// SPDX-License-Identifier: MIT
// Small scenes for the physics tests, built like the program's: a floor edge, solid static
// bodies and a ball with the program's values. Everything is driven by explicit step() calls.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>

#include "platform/physics/PhysicsWorld.h"

namespace platform {
// Readable failure messages.
inline void PrintTo(const Vector& v, std::ostream* os) { *os << "(" << v.dx << ", " << v.dy << ")"; }
inline void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
}  // namespace platform

namespace physics_test {

using platform::PhysicsBody;
using platform::PhysicsWorld;
using platform::Point;
using platform::Size;
using platform::Vector;

constexpr double frame = 1.0 / 60;
constexpr double ballRadius = 26;
constexpr std::uint32_t ballCategory = 1;
constexpr std::uint32_t solidCategory = 2;
constexpr std::uint32_t sensorCategory = 4;

// The skin of edges and polygons (PhysicsBody.cpp). The solver lets a resting body sink into it
// by up to the same amount, so a resting ball's centre lies between radius and radius + skin
// above the surface, depending on how it came down.
constexpr double skin = 0.75;

inline void makeSolid(PhysicsBody& body, double restitution, double friction) {
    body.setDynamic(false);
    body.setRestitution(restitution);
    body.setFriction(friction);
    body.setCategoryBitMask(solidCategory);
    body.setCollisionBitMask(ballCategory);
    body.setContactTestBitMask(0);
}

// The floor: a static edge along y = 0.
inline std::shared_ptr<PhysicsBody> addFloor(PhysicsWorld& world, double width = 4000) {
    auto floor = PhysicsBody::edge({0, 0}, {width, 0});
    makeSolid(*floor, 0.64, 0.6);
    world.add(floor, {0, 0}, 0);
    return floor;
}

inline std::shared_ptr<PhysicsBody> addSolidRect(PhysicsWorld& world, Point centre, Size size,
                                                 double rotation = 0) {
    auto rect = PhysicsBody::rectangle(size);
    makeSolid(*rect, 0.35, 0.4);
    world.add(rect, centre, rotation);
    return rect;
}

// The program's ball, not yet in a world.
inline std::shared_ptr<PhysicsBody> makeBall() {
    auto ball = PhysicsBody::circle(ballRadius);
    ball->setDynamic(true);
    ball->setMass(0.62);
    ball->setRestitution(0.64);
    ball->setFriction(0.45);
    ball->setLinearDamping(0.12);
    ball->setAngularDamping(0.55);
    ball->setAllowsRotation(true);
    ball->setUsesPreciseCollisionDetection(true);
    ball->setCategoryBitMask(ballCategory);
    ball->setCollisionBitMask(solidCategory);
    ball->setContactTestBitMask(sensorCategory);
    return ball;
}

inline std::shared_ptr<PhysicsBody> addBall(PhysicsWorld& world, Point centre,
                                            Vector velocity = {}) {
    auto ball = makeBall();
    ball->setVelocity(velocity);
    world.add(ball, centre, 0);
    return ball;
}

// A world with the program's gravity.
inline std::unique_ptr<PhysicsWorld> makeWorld(Vector gravity = {0, -7}) {
    auto world = std::make_unique<PhysicsWorld>();
    world->setGravity(gravity);
    return world;
}

}  // namespace physics_test
