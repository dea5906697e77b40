// SPDX-License-Identifier: MIT
// The root of a scene graph: size, anchor (0, 0) so that scene coordinates start at the bottom
// left with y up, a background colour, its own paused flag, the physics world, and the callbacks
// the view and the physics world call. Mouse handlers take the event's location in scene
// coordinates as a plain value, so a test or a replay can feed them recorded events.
#pragma once

#include <memory>

#include "platform/core/Color.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/scene/Node.h"

namespace platform {

class View;

class Scene : public Node {
public:
    explicit Scene(Size size = {1, 1});
    ~Scene() override;

    Size size() const { return size_; }
    // Calls didChangeSize with the old size when the size really changes.
    void setSize(Size size);
    Color backgroundColor = Color::clear();
    bool isPaused() const { return paused_; }
    void setPaused(bool p) { paused_ = p; }

    PhysicsWorld& physicsWorld() { return *world_; }
    const PhysicsWorld& physicsWorld() const { return *world_; }

    // The view that presents the scene (non-owning), or null.
    View* view() const { return view_; }

    // Seconds the scene's action clock has advanced in all (frames while not paused).
    double actionClock() const { return actionClock_; }

    // Callbacks.
    virtual void didMove(View& view) { (void)view; }
    virtual void didChangeSize(Size oldSize) { (void)oldSize; }
    virtual void update(double timestamp) { (void)timestamp; }
    virtual void didBegin(const Contact& contact) { (void)contact; }
    // After each physics step, once the bodies' positions and rotations are in their nodes.
    virtual void didSimulatePhysics() {}
    virtual void mouseDown(Point location) { (void)location; }
    virtual void mouseDragged(Point location) { (void)location; }
    virtual void mouseUp(Point location) { (void)location; }
    virtual void rightMouseDown(Point location) { (void)location; }
    virtual void otherMouseDown(Point location) { (void)location; }

    // One pass of the scene's part of the frame cycle, used by View::frame: actions advance by
    // dt, then physics steps by dt, body positions are read back, and the queued contact starts
    // are delivered to didBegin, then didSimulatePhysics. Nothing runs while the scene is paused.
    void simulate(double dt);

private:
    friend class View;
    friend class Node;
    void bodyEntered(Node& node);
    void bodyLeft(Node& node);

    Size size_;
    bool paused_ = false;
    std::unique_ptr<PhysicsWorld> world_;
    View* view_ = nullptr;
    double actionClock_ = 0;
};

}  // namespace platform
