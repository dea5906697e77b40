// SPDX-License-Identifier: MIT
// A rigid body as the program sees it: a proxy that keeps its settings until it joins a
// PhysicsWorld and then forwards every read and write to the engine. Speaks scene points,
// points per second and radians; metres exist only inside the world.
// No Box2D types leak out of this header.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/Geometry.h"

namespace platform {

class Node;
class PhysicsWorld;

class PhysicsBody : public std::enable_shared_from_this<PhysicsBody> {
public:
    enum class Shape { Circle, Rectangle, Edge };

    // A circle of the given radius centred on the node.
    static std::shared_ptr<PhysicsBody> circle(double radius);
    // A rectangle of the given size centred on the node.
    static std::shared_ptr<PhysicsBody> rectangle(Size size);
    // A segment in the node's frame. Edges are always static.
    static std::shared_ptr<PhysicsBody> edge(Point from, Point to);
    // A segment that stops bodies on one side only: the left one looking from `from` to `to`
    // (above it for a segment drawn left to right, y up). A body on the other side passes
    // through, and a body whose centre has not yet crossed the segment's line from the left side
    // is not stopped either, so something rising through it lands on it on the way down. Its
    // ends are round corners to what comes from the left side: a ball rolls off them.
    static std::shared_ptr<PhysicsBody> oneSidedEdge(Point from, Point to);

    ~PhysicsBody();
    PhysicsBody(const PhysicsBody&) = delete;
    PhysicsBody& operator=(const PhysicsBody&) = delete;

    Shape shape() const { return shape_; }
    double radius() const { return radius_; }
    Size rectSize() const { return rectSize_; }
    Point edgeFrom() const { return edgeFrom_; }
    Point edgeTo() const { return edgeTo_; }
    bool isOneSided() const { return oneSided_; }

    bool isDynamic() const { return dynamic_; }
    void setDynamic(bool dynamic);
    double mass() const { return mass_; }          // kilograms
    void setMass(double kilograms);                // density is derived from the shape's area
    double restitution() const { return restitution_; }
    void setRestitution(double value);
    double friction() const { return friction_; }
    void setFriction(double value);
    double linearDamping() const { return linearDamping_; }
    void setLinearDamping(double value);
    double angularDamping() const { return angularDamping_; }
    void setAngularDamping(double value);
    bool allowsRotation() const { return allowsRotation_; }
    void setAllowsRotation(bool value);
    bool usesPreciseCollisionDetection() const { return precise_; }
    void setUsesPreciseCollisionDetection(bool value);

    // One-sided collision: this body is deflected only by bodies whose category meets its
    // collision mask. A collision mask of 0 makes it a sensor. A contact start is reported when
    // either side's contact-test mask meets the other's category.
    std::uint32_t categoryBitMask() const { return category_; }
    void setCategoryBitMask(std::uint32_t mask);
    std::uint32_t collisionBitMask() const { return collision_; }
    void setCollisionBitMask(std::uint32_t mask);
    std::uint32_t contactTestBitMask() const { return contactTest_; }
    void setContactTestBitMask(std::uint32_t mask);

    // Points per second; a written velocity holds for the next step and reads back as written.
    Vector velocity() const;
    void setVelocity(Vector pointsPerSecond);
    double angularVelocity() const;  // radians per second
    void setAngularVelocity(double radiansPerSecond);

    // Position (scene points) and rotation (radians) as of the last step or the last write.
    Point position() const;
    double rotation() const;
    void setTransform(Point position, double rotationRadians);

    // The node that carries this body (non-owning; set by the scene graph).
    Node* node() const { return node_; }
    void setNode(Node* node) { node_ = node; }

    bool isInWorld() const { return world_ != nullptr; }

    struct Engine;  // the engine-side state while in a world (defined in PhysicsBody.cpp)

private:
    friend class PhysicsWorld;
    explicit PhysicsBody(Shape shape);

    // Called by the world. engineWorld is the world's b2World, passed untyped so that no engine
    // type appears here. attach creates the engine body and fixture and applies every kept setting;
    // detach keeps the engine's last state and destroys the engine body; readBack refreshes the
    // kept state from the engine after a step.
    void attach(PhysicsWorld& world, void* engineWorld, Point position, double rotationRadians);
    void detach();
    void readBack();
    void pushSettings();
    // Makes the engine re-run the contact filter after a mask or type change.
    void refilter();
    // Existing contacts keep the friction and restitution mixed when they began; refresh them.
    void remixContacts();

    Shape shape_;
    double radius_ = 0;
    Size rectSize_;
    Point edgeFrom_, edgeTo_;
    bool oneSided_ = false;

    bool dynamic_ = true;
    double mass_ = 1;
    double restitution_ = 0.2;
    double friction_ = 0.2;
    double linearDamping_ = 0.1;
    double angularDamping_ = 0.1;
    bool allowsRotation_ = true;
    bool precise_ = false;
    std::uint32_t category_ = 0xFFFFFFFFu;
    std::uint32_t collision_ = 0xFFFFFFFFu;
    std::uint32_t contactTest_ = 0;

    // Outside a world, the kept state; inside, the state as last read back from the engine or
    // written, so that a written value reads back exactly until a step changes it.
    Vector velocity_;
    double angularVelocity_ = 0;
    Point position_;
    double rotation_ = 0;

    Node* node_ = nullptr;
    PhysicsWorld* world_ = nullptr;
    std::unique_ptr<Engine> engine_;  // set exactly while world_ is set
};

}  // namespace platform
