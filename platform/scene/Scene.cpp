#include "platform/scene/Scene.h"

#include "platform/physics/PhysicsBody.h"
#include "platform/scene/View.h"

namespace platform {

Scene::Scene(Size size) : size_(size), world_(std::make_unique<PhysicsWorld>()) {}

Scene::~Scene() {
    // Take the bodies out of the world while both still exist.
    for (auto& c : children()) c->detachBodiesFrom(this);
    if (view_ && view_->scene() == this) view_ = nullptr;
}

void Scene::setSize(Size size) {
    if (size == size_) return;
    const Size old = size_;
    size_ = size;
    didChangeSize(old);
}

void Scene::bodyEntered(Node& node) {
    PhysicsBody* body = node.physicsBody();
    if (!body || body->isInWorld()) return;
    const Point p = node.parent() ? node.parent()->convertToScene(node.position()) : node.position();
    world_->add(node.physicsBodyPtr(), p, node.zRotation());
}

void Scene::bodyLeft(Node& node) {
    PhysicsBody* body = node.physicsBody();
    if (body && body->isInWorld()) world_->remove(*body);
}

namespace {
void collectAnimated(Node& n, std::vector<std::shared_ptr<Node>>& out) {
    for (const auto& c : n.children()) {
        if (c->hasActions()) out.push_back(c);
        collectAnimated(*c, out);
    }
}
}  // namespace

void Scene::simulate(double dt) {
    if (paused_) return;
    actionClock_ += dt;

    // Actions may add or remove nodes, so they run on a snapshot of the animated nodes.
    std::vector<std::shared_ptr<Node>> animated;
    if (hasActions()) advanceActions(dt);
    collectAnimated(*this, animated);
    for (auto& n : animated) n->advanceActions(dt);

    if (dt > 0) {
        world_->step(dt);
        // Read the dynamic bodies back into their nodes once per step.
        for (const auto& body : world_->bodies()) {
            Node* n = body->node();
            if (n && body->isDynamic()) n->syncFromBody(body->position(), body->rotation());
        }
    }
    for (const Contact& c : world_->takeContacts()) didBegin(c);
    didSimulatePhysics();
}

}  // namespace platform
