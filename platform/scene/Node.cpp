#include "platform/scene/Node.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/physics/PhysicsBody.h"
#include "platform/scene/LabelNode.h"
#include "platform/scene/RunningAction.h"
#include "platform/scene/Scene.h"
#include "platform/scene/ShapeNode.h"

namespace platform {

Node::Node() = default;

Node::~Node() {
    for (auto& c : children_) c->parent_ = nullptr;
    if (body_) body_->setNode(nullptr);
}

Scene* Node::scene() const {
    const Node* n = this;
    while (n->parent_) n = n->parent_;
    return dynamic_cast<Scene*>(const_cast<Node*>(n));
}

void Node::setPosition(Point p) {
    position_ = p;
    if (body_) body_->setTransform(parent_ ? parent_->convertToScene(p) : p, zRotation_);
}

void Node::setZRotation(double radians) {
    zRotation_ = radians;
    if (body_) body_->setTransform(parent_ ? parent_->convertToScene(position_) : position_, radians);
}

void Node::addChild(std::shared_ptr<Node> child) {
    assert(child && "Node::addChild: child must not be null");
    assert(!child->parent_ && "Node::addChild: remove the child from its parent first");
    assert(child.get() != this && "Node::addChild: a node cannot be its own child");
    child->parent_ = this;
    children_.push_back(child);
    if (Scene* s = scene()) child->attachBodiesTo(s);
}

void Node::removeFromParent() {
    Node* p = parent_;
    if (!p) return;
    // Keep this node alive until the call returns: the parent may hold the last reference.
    std::shared_ptr<Node> keep = weak_from_this().lock();
    if (Scene* s = p->scene()) detachBodiesFrom(s);
    auto& siblings = p->children_;
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& c) { return c.get() == this; });
    parent_ = nullptr;
    if (it != siblings.end()) siblings.erase(it);
}

void Node::removeAllChildren() {
    Scene* s = scene();
    std::vector<std::shared_ptr<Node>> old;
    old.swap(children_);
    for (auto& c : old) {
        if (s) c->detachBodiesFrom(s);
        c->parent_ = nullptr;
    }
}

std::size_t Node::subtreeCount() const {
    std::size_t n = 1;
    for (const auto& c : children_) n += c->subtreeCount();
    return n;
}

void Node::setPhysicsBody(std::shared_ptr<PhysicsBody> body) {
    Scene* s = scene();
    if (body_) {
        if (s) s->bodyLeft(*this);
        body_->setNode(nullptr);
    }
    body_ = std::move(body);
    if (body_) {
        assert(!body_->node() && "Node::setPhysicsBody: the body already belongs to another node");
        body_->setNode(this);
        body_->setTransform(parent_ ? parent_->convertToScene(position_) : position_, zRotation_);
        if (s) s->bodyEntered(*this);
    }
}

void Node::attachBodiesTo(Scene* s) {
    if (body_) s->bodyEntered(*this);
    for (auto& c : children_) c->attachBodiesTo(s);
}

void Node::detachBodiesFrom(Scene* s) {
    if (body_) s->bodyLeft(*this);
    for (auto& c : children_) c->detachBodiesFrom(s);
}

void Node::run(std::shared_ptr<Action> action) {
    assert(action && "Node::run: action must not be null");
    actions_.push_back(std::make_unique<RunningAction>(std::move(action)));
}

void Node::removeAllActions() {
    for (auto& a : actions_) a->cancelled = true;
}

void Node::advanceActions(double dt) {
    if (actions_.empty()) return;
    std::shared_ptr<Node> keep = weak_from_this().lock();
    // Actions started by a callback during this pass begin on the next pass.
    const std::size_t n = actions_.size();
    for (std::size_t i = 0; i < n && i < actions_.size(); ++i) {
        RunningAction& a = *actions_[i];
        if (a.cancelled) continue;
        a.advance(*this, dt);
    }
    std::erase_if(actions_, [](const auto& a) { return a->finished || a->cancelled; });
}

Point Node::convertToScene(Point local) const {
    Point p = local;
    for (const Node* n = this; n && n->parent_; n = n->parent_) {
        const double sx = p.x * n->xScale_, sy = p.y * n->yScale_;
        const double c = std::cos(n->zRotation_), s = std::sin(n->zRotation_);
        p = {n->position_.x + c * sx - s * sy, n->position_.y + s * sx + c * sy};
    }
    return p;
}

Point Node::convertFromScene(Point scenePoint) const {
    std::vector<const Node*> chain;
    for (const Node* n = this; n && n->parent_; n = n->parent_) chain.push_back(n);
    Point p = scenePoint;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Node* n = *it;
        const double dx = p.x - n->position_.x, dy = p.y - n->position_.y;
        const double c = std::cos(n->zRotation_), s = std::sin(n->zRotation_);
        const double rx = c * dx + s * dy, ry = -s * dx + c * dy;
        p = {n->xScale_ != 0 ? rx / n->xScale_ : 0, n->yScale_ != 0 ? ry / n->yScale_ : 0};
    }
    return p;
}

Rect ShapeNode::localContentBounds() const {
    if (path.isEmpty()) return {};
    const bool stroked = strokeColor.a > 0 && lineWidth > 0;
    // Square caps and miter joins reach past half the width; the whole width is a safe bound.
    const double grow = stroked ? lineWidth : 0;
    return path.bounds().insetBy(-grow, -grow);
}

Rect LabelNode::localContentBounds() const {
    if (text.empty()) return {};
    std::size_t chars = 0;
    for (unsigned char ch : text)
        if ((ch & 0xC0) != 0x80) ++chars;  // count UTF-8 code points
    const double w = 0.7 * fontSize * double(chars);
    return {-w * 0.5, -0.3 * fontSize, w, 1.3 * fontSize};
}

}  // namespace platform
