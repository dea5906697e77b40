#include "platform/scene/Action.h"

#include <gtest/gtest.h>

#include "platform/scene/Scene.h"

using namespace platform;

namespace {
struct ActionFixture : ::testing::Test {
    std::shared_ptr<Scene> scene = std::make_shared<Scene>(Size{200, 200});
    std::shared_ptr<Node> node = Node::make();
    void SetUp() override { scene->addChild(node); }
    void frames(int n, double dt = 1.0 / 60) {
        for (int i = 0; i < n; ++i) scene->simulate(dt);
    }
};
}  // namespace

TEST_F(ActionFixture, LinearTimingOnTheScenesClock) {
    node->setScale(0.5);
    node->run(Action::group({Action::scaleTo(1.15, 0.18), Action::moveBy({0, 46}, 0.7)}));
    scene->simulate(0.09);
    EXPECT_NEAR(node->xScale(), 0.825, 1e-12);
    EXPECT_NEAR(node->position().y, 46 * 0.09 / 0.7, 1e-12);
    scene->simulate(0.09);
    EXPECT_NEAR(node->xScale(), 1.15, 1e-12);
    EXPECT_NEAR(node->yScale(), 1.15, 1e-12);
    scene->simulate(0.52);
    EXPECT_NEAR(node->position().y, 46, 1e-9);
    EXPECT_FALSE(node->hasActions());
}

TEST_F(ActionFixture, GroupEndsWithItsLongestMemberThenSequenceGoesOn) {
    int calls = 0;
    node->run(Action::sequence({Action::group({Action::wait(0.1), Action::wait(0.5)}),
                                Action::run([&] { ++calls; })}));
    scene->simulate(0.4);
    EXPECT_EQ(calls, 0);
    scene->simulate(0.1);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(node->hasActions());
}

TEST_F(ActionFixture, FramesOfOneSixtiethEndOnTheExpectedFrame) {
    int calls = 0;
    node->run(Action::sequence({Action::wait(0.7), Action::run([&] { ++calls; })}));
    frames(41);
    EXPECT_EQ(calls, 0);
    frames(1);  // 42 frames = 0.7 s, up to rounding
    EXPECT_EQ(calls, 1);
}

TEST_F(ActionFixture, FadeOutAndRemoveFromParent) {
    std::weak_ptr<Node> weak = node;
    node->run(Action::sequence({Action::fadeOut(0.32), Action::removeFromParent()}));
    node.reset();
    scene->simulate(0.16);
    ASSERT_FALSE(weak.expired());
    EXPECT_NEAR(weak.lock()->alpha(), 0.5, 1e-12);
    scene->simulate(0.16);
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(scene->children().empty());
}

TEST_F(ActionFixture, PausedSceneRunsNoActions) {
    node->run(Action::moveBy({10, 0}, 1));
    scene->setPaused(true);
    scene->simulate(0.5);
    EXPECT_EQ(node->position().x, 0);
    scene->setPaused(false);
    scene->simulate(0.5);
    EXPECT_NEAR(node->position().x, 5, 1e-12);
}

TEST_F(ActionFixture, CallbackMayRemoveAllActionsOfItsNode) {
    int later = 0;
    node->run(Action::sequence({Action::run([&] { node->removeAllActions(); }), Action::wait(1)}));
    node->run(Action::sequence({Action::wait(0.5), Action::run([&] { ++later; })}));
    frames(60);
    EXPECT_EQ(later, 0);
    EXPECT_FALSE(node->hasActions());
}
