// SPDX-License-Identifier: MIT
// The scene graph's node: a transform (position, z position, z rotation, x and y scale), alpha,
// a hidden flag, children in insertion order and an optional physics body. Nodes are reference
// objects held by std::shared_ptr; a parent owns its children, the back-reference to the parent
// is non-owning. Knows nothing of drawing: the renderer reads the tree.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Geometry.h"

namespace platform {

class Action;
class PhysicsBody;
class Scene;
struct RunningAction;

class Node : public std::enable_shared_from_this<Node> {
public:
    Node();
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    static std::shared_ptr<Node> make() { return std::make_shared<Node>(); }

    // Position in the parent's frame. Setting it also moves the node's physics body.
    Point position() const { return position_; }
    void setPosition(Point p);
    // Larger is in front; the drawn order is the sum of z positions up the tree.
    double zPosition() const { return zPosition_; }
    void setZPosition(double z) { zPosition_ = z; }
    double zRotation() const { return zRotation_; }  // radians, counter-clockwise
    void setZRotation(double radians);
    double xScale() const { return xScale_; }
    void setXScale(double s) { xScale_ = s; }
    double yScale() const { return yScale_; }
    void setYScale(double s) { yScale_ = s; }
    void setScale(double s) { xScale_ = yScale_ = s; }
    double alpha() const { return alpha_; }
    void setAlpha(double a) { alpha_ = a; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool h) { hidden_ = h; }

    std::string name;  // for tests and debugging only

    // Tree.
    const std::vector<std::shared_ptr<Node>>& children() const { return children_; }
    Node* parent() const { return parent_; }
    Scene* scene() const;  // the scene at the root of the tree, or null
    void addChild(std::shared_ptr<Node> child);  // a child already in a tree is a programmer error
    void removeFromParent();
    void removeAllChildren();
    // Number of nodes in this subtree, this one included.
    std::size_t subtreeCount() const;

    // Physics. The body follows the node: it is in the scene's world while the node is in the
    // scene. Bodies take positions in the scene's frame, so body nodes are children of the scene.
    PhysicsBody* physicsBody() const { return body_.get(); }
    const std::shared_ptr<PhysicsBody>& physicsBodyPtr() const { return body_; }
    void setPhysicsBody(std::shared_ptr<PhysicsBody> body);

    // Actions, timed on the scene's clock (advanced by the view's frame cycle).
    void run(std::shared_ptr<Action> action);
    bool hasActions() const { return !actions_.empty(); }
    void removeAllActions();

    // The content of this node alone (not its children) in its own frame; empty for a plain node.
    virtual Rect localContentBounds() const { return {}; }

    // Transform helpers: a point of this node's frame in the scene's frame, and back.
    Point convertToScene(Point local) const;
    Point convertFromScene(Point scenePoint) const;

    // Moves the node's own fields from its body after a physics step (called by the scene).
    void syncFromBody(Point p, double rotation) { position_ = p; zRotation_ = rotation; }

    // Advances this node's actions by dt seconds (the scene walks the tree).
    void advanceActions(double dt);

private:
    friend class Scene;
    void attachBodiesTo(Scene* scene);
    void detachBodiesFrom(Scene* scene);

    Point position_;
    double zPosition_ = 0;
    double zRotation_ = 0;
    double xScale_ = 1;
    double yScale_ = 1;
    double alpha_ = 1;
    bool hidden_ = false;

    std::vector<std::shared_ptr<Node>> children_;
    Node* parent_ = nullptr;
    std::shared_ptr<PhysicsBody> body_;
    std::vector<std::unique_ptr<RunningAction>> actions_;
};

}  // namespace platform
