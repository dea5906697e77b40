// SPDX-License-Identifier: MIT
// The body proxy: keeps its settings while outside a world, creates its Box2D body and fixture
// when the world adds it, and from then on forwards every write to the engine. The kept state
// (position, rotation, velocities) is refreshed from the engine once per step.
#include "platform/physics/PhysicsBody.h"

#include <box2d/box2d.h>

#include <cassert>
#include <cmath>
#include <numbers>

#include "platform/physics/PhysicsWorld.h"

namespace platform {

namespace {

constexpr double pointsPerMetre = PhysicsWorld::pointsPerMetre;

// Box2D gives polygons and edges a skin of b2_polygonRadius (0.01 m, 1.5 points here), so a
// ball of radius 26 would float 1.5 points above the floor. The contact solver lets shapes
// overlap by up to b2_linearSlop before it pushes them apart; a skin of exactly that much
// makes the overlap and the skin cancel, so a resting ball sits on the drawn line. Circles keep
// their true radius, which is what the continuous collision needs against polygons and edges.
constexpr float polygonSkin = b2_linearSlop;

// Box2D applies restitution only to impacts faster than this (1 m/s by default, which stops a
// dropped ball dead after a 10-point hop). Half of that lets the ball bounce down to hops of
// under 3 points and still lies far above the speed gravity adds in one substep
// (7 m/s^2 / 120 = 0.06 m/s), so a resting ball never re-bounces and jitters.
constexpr float restitutionThreshold = 0.5f;  // metres per second

float toMetres(double points) { return static_cast<float>(points / pointsPerMetre); }
b2Vec2 toMetres(Point p) { return {toMetres(p.x), toMetres(p.y)}; }
b2Vec2 toMetres(Vector v) { return {toMetres(v.dx), toMetres(v.dy)}; }
double toPoints(float metres) { return static_cast<double>(metres) * pointsPerMetre; }

bool sameVector(const b2Vec2& a, const b2Vec2& b) { return a.x == b.x && a.y == b.y; }

}  // namespace

struct PhysicsBody::Engine {
    b2Body* body = nullptr;
    b2Fixture* fixture = nullptr;
    // The engine's values as last read or written. While the engine still holds exactly these,
    // the proxy answers with the doubles it kept, so a written value reads back unrounded.
    b2Vec2 position{0, 0};
    float angle = 0;
    b2Vec2 velocity{0, 0};
    float angularVelocity = 0;
};

PhysicsBody::PhysicsBody(Shape shape) : shape_(shape) {}

// A body in a world is owned by that world, so it normally leaves through remove() or the
// world's destruction; should it still be attached here, it takes its engine body with it.
PhysicsBody::~PhysicsBody() {
    if (engine_) detach();
}

std::shared_ptr<PhysicsBody> PhysicsBody::circle(double radius) {
    assert(radius > 0 && "A circle body needs a positive radius");
    std::shared_ptr<PhysicsBody> body(new PhysicsBody(Shape::Circle));
    body->radius_ = radius;
    return body;
}

std::shared_ptr<PhysicsBody> PhysicsBody::rectangle(Size size) {
    assert(size.width != 0 && size.height != 0 && "A rectangle body needs a non-empty size");
    std::shared_ptr<PhysicsBody> body(new PhysicsBody(Shape::Rectangle));
    body->rectSize_ = size;
    return body;
}

std::shared_ptr<PhysicsBody> PhysicsBody::edge(Point from, Point to) {
    assert(from != to && "An edge body needs two distinct end points");
    std::shared_ptr<PhysicsBody> body(new PhysicsBody(Shape::Edge));
    body->edgeFrom_ = from;
    body->edgeTo_ = to;
    body->dynamic_ = false;
    return body;
}

std::shared_ptr<PhysicsBody> PhysicsBody::oneSidedEdge(Point from, Point to) {
    std::shared_ptr<PhysicsBody> body = edge(from, to);
    body->oneSided_ = true;
    return body;
}

namespace {

// Area of the shape in square metres, from which the density for a given mass follows.
double shapeArea(PhysicsBody::Shape shape, double radius, Size size) {
    switch (shape) {
    case PhysicsBody::Shape::Circle: {
        const double r = radius / pointsPerMetre;
        return std::numbers::pi * r * r;
    }
    case PhysicsBody::Shape::Rectangle:
        return std::abs(size.width * size.height) / (pointsPerMetre * pointsPerMetre);
    case PhysicsBody::Shape::Edge:
        return 0;
    }
    return 0;
}

}  // namespace

void PhysicsBody::attach(PhysicsWorld& world, void* engineWorld, Point position,
                         double rotationRadians) {
    auto* b2world = static_cast<b2World*>(engineWorld);
    position_ = position;
    rotation_ = rotationRadians;

    b2BodyDef def;
    def.type = dynamic_ ? b2_dynamicBody : b2_staticBody;
    def.position = toMetres(position);
    def.angle = static_cast<float>(rotationRadians);
    def.allowSleep = false;
    def.awake = true;
    def.userData.pointer = reinterpret_cast<std::uintptr_t>(this);

    b2CircleShape circleShape;
    b2PolygonShape boxShape;
    b2EdgeShape edgeShape;
    b2FixtureDef fixtureDef;
    switch (shape_) {
    case Shape::Circle:
        circleShape.m_radius = toMetres(radius_);
        fixtureDef.shape = &circleShape;
        break;
    case Shape::Rectangle:
        boxShape.SetAsBox(toMetres(std::abs(rectSize_.width) / 2),
                          toMetres(std::abs(rectSize_.height) / 2));
        boxShape.m_radius = polygonSkin;
        fixtureDef.shape = &boxShape;
        break;
    case Shape::Edge:
        if (oneSided_) {
            // Box2D keeps the bodies on the right of v1 -> v2: the segment runs to -> from. The
            // neighbours v0 and v3 fall away behind each end, so each end is a convex corner that
            // a body from the solid side rolls over rather than a ledge continuing flat.
            const b2Vec2 a = toMetres(edgeTo_), b = toMetres(edgeFrom_);
            b2Vec2 behind(a.y - b.y, b.x - a.x);  // a unit normal on the side bodies pass through
            behind.Normalize();
            edgeShape.SetOneSided(a + behind, a, b, b + behind);
        } else {
            edgeShape.SetTwoSided(toMetres(edgeFrom_), toMetres(edgeTo_));
        }
        edgeShape.m_radius = polygonSkin;
        fixtureDef.shape = &edgeShape;
        break;
    }
    fixtureDef.restitutionThreshold = restitutionThreshold;
    fixtureDef.userData.pointer = reinterpret_cast<std::uintptr_t>(this);

    b2Body* body = b2world->CreateBody(&def);
    engine_ = std::make_unique<Engine>();
    engine_->body = body;
    engine_->fixture = body->CreateFixture(&fixtureDef);
    world_ = &world;
    pushSettings();
}

void PhysicsBody::pushSettings() {
    b2Body* body = engine_->body;
    b2Fixture* fixture = engine_->fixture;

    const double area = shapeArea(shape_, radius_, rectSize_);
    fixture->SetDensity(area > 0 ? static_cast<float>(mass_ / area) : 0.0f);
    fixture->SetFriction(static_cast<float>(friction_));
    fixture->SetRestitution(static_cast<float>(restitution_));
    fixture->SetSensor(collision_ == 0);
    body->SetType(dynamic_ ? b2_dynamicBody : b2_staticBody);
    body->SetFixedRotation(!allowsRotation_);
    body->ResetMassData();  // from the density just set
    body->SetBullet(precise_);
    body->SetSleepingAllowed(false);
    body->SetLinearDamping(static_cast<float>(linearDamping_));
    body->SetAngularDamping(static_cast<float>(angularDamping_));

    // Velocities only mean something for a dynamic body; a static one reads back zero, and so
    // does the spin of a body that may not rotate (the engine would still turn it).
    if (!dynamic_) velocity_ = {};
    if (!dynamic_ || !allowsRotation_) angularVelocity_ = 0;
    body->SetLinearVelocity(toMetres(velocity_));
    body->SetAngularVelocity(static_cast<float>(angularVelocity_));
    engine_->position = body->GetPosition();
    engine_->angle = body->GetAngle();
    engine_->velocity = body->GetLinearVelocity();
    engine_->angularVelocity = body->GetAngularVelocity();
    refilter();
}

void PhysicsBody::detach() {
    readBack();
    b2Body* body = engine_->body;
    body->GetWorld()->DestroyBody(body);
    engine_.reset();
    world_ = nullptr;
}

void PhysicsBody::readBack() {
    const b2Body* body = engine_->body;
    Engine& e = *engine_;
    if (!sameVector(body->GetPosition(), e.position)) {
        e.position = body->GetPosition();
        position_ = {toPoints(e.position.x), toPoints(e.position.y)};
    }
    if (body->GetAngle() != e.angle) {
        e.angle = body->GetAngle();
        rotation_ = e.angle;
    }
    if (!sameVector(body->GetLinearVelocity(), e.velocity)) {
        e.velocity = body->GetLinearVelocity();
        velocity_ = {toPoints(e.velocity.x), toPoints(e.velocity.y)};
    }
    if (body->GetAngularVelocity() != e.angularVelocity) {
        e.angularVelocity = body->GetAngularVelocity();
        angularVelocity_ = e.angularVelocity;
    }
}

void PhysicsBody::refilter() {
    if (engine_) engine_->fixture->Refilter();
}

void PhysicsBody::remixContacts() {
    if (!engine_) return;
    for (b2ContactEdge* edge = engine_->body->GetContactList(); edge; edge = edge->next) {
        edge->contact->ResetFriction();
        edge->contact->ResetRestitution();
    }
}

void PhysicsBody::setDynamic(bool dynamic) {
    // Edges have no area and therefore no mass: they stay static.
    if (shape_ == Shape::Edge || dynamic == dynamic_) return;
    dynamic_ = dynamic;
    if (!engine_) return;
    // SetType recomputes the mass from the density and drops the body's contacts, so the
    // contact filter runs again with the new type.
    engine_->body->SetType(dynamic ? b2_dynamicBody : b2_staticBody);
    readBack();
    if (!dynamic) {
        velocity_ = {};
        angularVelocity_ = 0;
    }
}

void PhysicsBody::setMass(double kilograms) {
    assert(kilograms >= 0 && "A body's mass cannot be negative");
    mass_ = kilograms;
    if (!engine_) return;
    const double area = shapeArea(shape_, radius_, rectSize_);
    engine_->fixture->SetDensity(area > 0 ? static_cast<float>(kilograms / area) : 0.0f);
    engine_->body->ResetMassData();
}

void PhysicsBody::setRestitution(double value) {
    restitution_ = value;
    if (!engine_) return;
    engine_->fixture->SetRestitution(static_cast<float>(value));
    remixContacts();
}

void PhysicsBody::setFriction(double value) {
    friction_ = value;
    if (!engine_) return;
    engine_->fixture->SetFriction(static_cast<float>(value));
    remixContacts();
}

void PhysicsBody::setLinearDamping(double value) {
    linearDamping_ = value;
    if (engine_) engine_->body->SetLinearDamping(static_cast<float>(value));
}

void PhysicsBody::setAngularDamping(double value) {
    angularDamping_ = value;
    if (engine_) engine_->body->SetAngularDamping(static_cast<float>(value));
}

void PhysicsBody::setAllowsRotation(bool value) {
    allowsRotation_ = value;
    if (!engine_) return;
    engine_->body->SetFixedRotation(!value);
    readBack();  // fixing the rotation stops the spin
}

void PhysicsBody::setUsesPreciseCollisionDetection(bool value) {
    precise_ = value;
    if (engine_) engine_->body->SetBullet(value);
}

void PhysicsBody::setCategoryBitMask(std::uint32_t mask) {
    category_ = mask;
    refilter();
}

void PhysicsBody::setCollisionBitMask(std::uint32_t mask) {
    collision_ = mask;
    if (!engine_) return;
    engine_->fixture->SetSensor(mask == 0);
    refilter();
}

void PhysicsBody::setContactTestBitMask(std::uint32_t mask) {
    contactTest_ = mask;
    refilter();
}

Vector PhysicsBody::velocity() const { return velocity_; }

void PhysicsBody::setVelocity(Vector pointsPerSecond) {
    if (!engine_) {
        velocity_ = pointsPerSecond;
        return;
    }
    if (!dynamic_) return;  // a static body does not move by itself
    velocity_ = pointsPerSecond;
    engine_->body->SetLinearVelocity(toMetres(pointsPerSecond));
    engine_->velocity = engine_->body->GetLinearVelocity();
}

double PhysicsBody::angularVelocity() const { return angularVelocity_; }

void PhysicsBody::setAngularVelocity(double radiansPerSecond) {
    if (!engine_) {
        angularVelocity_ = radiansPerSecond;
        return;
    }
    if (!dynamic_ || !allowsRotation_) return;
    angularVelocity_ = radiansPerSecond;
    engine_->body->SetAngularVelocity(static_cast<float>(radiansPerSecond));
    engine_->angularVelocity = engine_->body->GetAngularVelocity();
}

Point PhysicsBody::position() const { return position_; }

double PhysicsBody::rotation() const { return rotation_; }

void PhysicsBody::setTransform(Point position, double rotationRadians) {
    position_ = position;
    rotation_ = rotationRadians;
    if (!engine_) return;
    // Moves the body at once; the engine looks for the contacts this creates on the next step,
    // so a static body moved onto a dynamic one pushes it out.
    engine_->body->SetTransform(toMetres(position), static_cast<float>(rotationRadians));
    engine_->position = engine_->body->GetPosition();
    engine_->angle = engine_->body->GetAngle();
}

}  // namespace platform
