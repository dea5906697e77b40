// SPDX-License-Identifier: MIT
// The world over a b2World: one-sided collision masks through a contact filter and PreSolve,
// contact starts queued during the step, fixed substeps from an accumulator.
#include "platform/physics/PhysicsWorld.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cassert>

namespace platform {

namespace {

// Solver passes per substep: Box2D's recommended counts, ample for a ball on a few static bodies.
constexpr int velocityIterations = 8;
constexpr int positionIterations = 3;

// Frame times that add up to a whole number of substeps should give exactly that many, even
// after rounding in the accumulator.
constexpr double stepTolerance = 1e-9;

PhysicsBody& proxyOf(b2Fixture* fixture) {
    return *reinterpret_cast<PhysicsBody*>(fixture->GetUserData().pointer);
}

}  // namespace

struct PhysicsWorld::Impl : b2ContactFilter, b2ContactListener {
    explicit Impl(Vector gravityMetres)
        : gravity(gravityMetres),
          world(b2Vec2(static_cast<float>(gravityMetres.dx), static_cast<float>(gravityMetres.dy))) {
        world.SetContactFilter(this);
        world.SetContactListener(this);
    }

    // A body is deflected only when its own collision mask meets the other's category; a static
    // body is never deflected, so against it only the dynamic body's mask counts.
    static bool deflects(const PhysicsBody& self, const PhysicsBody& other) {
        return self.isDynamic() && (self.collisionBitMask() & other.categoryBitMask()) != 0;
    }
    static bool collides(const PhysicsBody& a, const PhysicsBody& b) {
        return deflects(a, b) || deflects(b, a);
    }
    static bool reports(const PhysicsBody& a, const PhysicsBody& b) {
        return (a.contactTestBitMask() & b.categoryBitMask()) != 0 ||
               (b.contactTestBitMask() & a.categoryBitMask()) != 0;
    }

    // Keeps a pair that collides or that asks for a report; the engine never pairs two static
    // bodies in the first place.
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override {
        const PhysicsBody& a = proxyOf(fixtureA);
        const PhysicsBody& b = proxyOf(fixtureB);
        return collides(a, b) || reports(a, b);
    }

    // A pair kept only for its report touches without pushing.
    void PreSolve(b2Contact* contact, const b2Manifold*) override {
        if (!collides(proxyOf(contact->GetFixtureA()), proxyOf(contact->GetFixtureB()))) {
            contact->SetEnabled(false);
        }
    }

    // Called inside b2World::Step: only queue, never call out. Box2D notices a new touch when it
    // updates its contacts at the start of a substep, so a start is queued at most one substep
    // after the shapes first overlapped.
    void BeginContact(b2Contact* contact) override {
        PhysicsBody& a = proxyOf(contact->GetFixtureA());
        PhysicsBody& b = proxyOf(contact->GetFixtureB());
        if (reports(a, b)) contacts.push_back({a.shared_from_this(), b.shared_from_this()});
    }

    Vector gravity;  // metres per second squared, as written
    b2World world;
    double accumulator = 0;  // seconds not yet simulated
    std::vector<std::shared_ptr<PhysicsBody>> bodies;
    std::vector<Contact> contacts;
};

// Earth's gravity until the program sets its own.
PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>(Vector{0, -9.8})) {}

// Bodies outlive the world as plain proxies that keep their last state.
PhysicsWorld::~PhysicsWorld() {
    impl_->contacts.clear();
    for (const auto& body : impl_->bodies) body->detach();
    impl_->bodies.clear();
}

Vector PhysicsWorld::gravity() const { return impl_->gravity; }

void PhysicsWorld::setGravity(Vector metresPerSecondSquared) {
    impl_->gravity = metresPerSecondSquared;
    impl_->world.SetGravity(b2Vec2(static_cast<float>(metresPerSecondSquared.dx),
                                   static_cast<float>(metresPerSecondSquared.dy)));
}

void PhysicsWorld::add(const std::shared_ptr<PhysicsBody>& body, Point position,
                       double rotationRadians) {
    assert(body && "PhysicsWorld::add needs a body");
    assert(!body->isInWorld() && "The body is already in a world: remove it there first");
    body->attach(*this, &impl_->world, position, rotationRadians);
    impl_->bodies.push_back(body);
}

void PhysicsWorld::remove(PhysicsBody& body) {
    assert(body.world_ == this && "PhysicsWorld::remove: the body is not in this world");
    if (body.world_ != this) return;
    // Detach first: dropping the world's reference may destroy the body.
    body.detach();
    auto& bodies = impl_->bodies;
    const auto it = std::find_if(bodies.begin(), bodies.end(),
                                 [&](const auto& held) { return held.get() == &body; });
    if (it != bodies.end()) bodies.erase(it);
}

std::size_t PhysicsWorld::bodyCount() const { return impl_->bodies.size(); }

int PhysicsWorld::step(double dt) {
    if (!(dt > 0)) return 0;
    Impl& impl = *impl_;
    impl.accumulator += dt;
    int substeps = 0;
    while (impl.accumulator >= fixedStep - stepTolerance && substeps < maxSubsteps) {
        impl.world.Step(static_cast<float>(fixedStep), velocityIterations, positionIterations);
        impl.accumulator -= fixedStep;
        ++substeps;
    }
    // A stalled frame loses the time beyond the cap instead of catching up in a burst later.
    if (impl.accumulator >= fixedStep - stepTolerance) impl.accumulator = 0;
    if (substeps > 0) {
        for (const auto& body : impl.bodies) body->readBack();
    }
    return substeps;
}

std::vector<Contact> PhysicsWorld::takeContacts() {
    std::vector<Contact> taken;
    taken.swap(impl_->contacts);
    return taken;
}

const std::vector<std::shared_ptr<PhysicsBody>>& PhysicsWorld::bodies() const {
    return impl_->bodies;
}

}  // namespace platform
