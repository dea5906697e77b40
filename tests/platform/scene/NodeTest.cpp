#include "platform/scene/Node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/physics/PhysicsBody.h"
#include "platform/scene/Scene.h"

using namespace platform;

TEST(Node, ChildrenKeepInsertionOrderAndKnowTheirParent) {
    auto root = Node::make();
    auto a = Node::make();
    auto b = Node::make();
    root->addChild(a);
    root->addChild(b);
    ASSERT_EQ(root->children().size(), 2u);
    EXPECT_EQ(root->children()[0], a);
    EXPECT_EQ(a->parent(), root.get());
    a->removeFromParent();
    EXPECT_EQ(a->parent(), nullptr);
    ASSERT_EQ(root->children().size(), 1u);
    EXPECT_EQ(root->children()[0], b);
    root->removeAllChildren();
    EXPECT_TRUE(root->children().empty());
    EXPECT_EQ(b->parent(), nullptr);
}

TEST(Node, RemovingTheLastReferenceFromInsideIsSafe) {
    auto root = Node::make();
    root->addChild(Node::make());
    std::weak_ptr<Node> child = root->children()[0];
    child.lock()->removeFromParent();
    EXPECT_TRUE(child.expired());
}

TEST(Node, ConvertsPointsThroughScaleRotationAndPosition) {
    auto scene = std::make_shared<Scene>(Size{100, 100});
    auto outer = Node::make();
    outer->setPosition({10, 20});
    outer->setZRotation(std::numbers::pi / 2);
    auto inner = Node::make();
    inner->setPosition({5, 0});
    inner->setXScale(-2);
    scene->addChild(outer);
    outer->addChild(inner);
    const Point p = inner->convertToScene({1, 0});  // inner: (-2, 0) + (5, 0) = (3, 0); outer: rotate to (0, 3)
    EXPECT_NEAR(p.x, 10, 1e-12);
    EXPECT_NEAR(p.y, 23, 1e-12);
    const Point back = inner->convertFromScene(p);
    EXPECT_NEAR(back.x, 1, 1e-12);
    EXPECT_NEAR(back.y, 0, 1e-12);
    EXPECT_EQ(inner->scene(), scene.get());
}

TEST(Node, BodiesJoinAndLeaveTheWorldWithTheirNodes) {
    auto scene = std::make_shared<Scene>(Size{100, 100});
    auto holder = Node::make();
    auto n = Node::make();
    n->setPosition({30, 40});
    n->setPhysicsBody(PhysicsBody::circle(5));
    holder->addChild(n);
    EXPECT_EQ(scene->physicsWorld().bodyCount(), 0u);
    scene->addChild(holder);
    EXPECT_EQ(scene->physicsWorld().bodyCount(), 1u);
    EXPECT_TRUE(n->physicsBody()->isInWorld());
    holder->removeFromParent();
    EXPECT_EQ(scene->physicsWorld().bodyCount(), 0u);
    scene->addChild(holder);
    scene->removeAllChildren();
    EXPECT_EQ(scene->physicsWorld().bodyCount(), 0u);
}

TEST(Node, StaticBodyFollowsItsNode) {
    auto scene = std::make_shared<Scene>(Size{100, 100});
    auto n = Node::make();
    auto body = PhysicsBody::rectangle({10, 10});
    body->setDynamic(false);
    n->setPhysicsBody(body);
    scene->addChild(n);
    n->setPosition({70, 15});
    EXPECT_EQ(body->position(), (Point{70, 15}));
}
