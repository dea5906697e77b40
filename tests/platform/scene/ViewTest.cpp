#include "platform/scene/View.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/physics/PhysicsBody.h"
#include "platform/scene/Action.h"

using namespace platform;

namespace {

// Records the order of the frame cycle's callbacks.
class RecordingScene : public Scene {
public:
    using Scene::Scene;
    std::vector<std::string> log;
    std::vector<double> timestamps;
    void didMove(View&) override { log.push_back("didMove"); }
    void update(double t) override {
        log.push_back("update");
        timestamps.push_back(t);
    }
    void didBegin(const Contact&) override { log.push_back("contact"); }
};

class RecordingView : public View {
public:
    std::vector<std::string>* log = nullptr;
    int renders = 0;
    std::vector<bool> pauses;

protected:
    void render() override {
        ++renders;
        if (log) log->push_back("render");
    }
    void pausedChanged(bool p) override { pauses.push_back(p); }
};

}  // namespace

TEST(View, FrameCycleRunsUpdateActionsPhysicsContactsRender) {
    auto scene = std::make_shared<RecordingScene>(Size{400, 400});
    RecordingView view;
    view.log = &scene->log;
    view.presentScene(scene);
    scene->physicsWorld().setGravity({0, -7});

    // A ball falling through a sensor strip: the contact arrives after the step that met it.
    auto ball = Node::make();
    auto body = PhysicsBody::circle(10);
    body->setCategoryBitMask(1);
    body->setCollisionBitMask(0);
    body->setContactTestBitMask(4);
    ball->setPhysicsBody(body);
    ball->setPosition({200, 120});
    scene->addChild(ball);
    auto sensorNode = Node::make();
    auto sensor = PhysicsBody::rectangle({100, 6});
    sensor->setDynamic(false);
    sensor->setCategoryBitMask(4);
    sensor->setCollisionBitMask(0);
    sensor->setContactTestBitMask(1);
    sensorNode->setPhysicsBody(sensor);
    sensorNode->setPosition({200, 100});
    scene->addChild(sensorNode);

    int actionRuns = 0;
    scene->run(Action::run([&] {
        ++actionRuns;
        scene->log.push_back("action");
    }));

    FrameDriver driver(view);
    driver.steps(30);
    ASSERT_GE(scene->log.size(), 4u);
    EXPECT_EQ(scene->log[0], "didMove");
    EXPECT_EQ(scene->log[1], "update");
    EXPECT_EQ(scene->log[2], "action");
    EXPECT_EQ(scene->log[3], "render");
    EXPECT_EQ(actionRuns, 1);
    // The contact comes between an update and the render of the same frame.
    auto it = std::find(scene->log.begin(), scene->log.end(), "contact");
    ASSERT_NE(it, scene->log.end());
    EXPECT_EQ(*(it + 1), "render");
    EXPECT_LT(ball->position().y, 120);  // the node follows its dynamic body
}

TEST(View, FramesAreExactlyOneSixtiethApartAndThePausedViewRunsNothing) {
    auto scene = std::make_shared<RecordingScene>(Size{100, 100});
    RecordingView view;
    view.presentScene(scene);
    FrameDriver driver(view);
    driver.steps(3);
    ASSERT_EQ(scene->timestamps.size(), 3u);
    EXPECT_DOUBLE_EQ(scene->timestamps[2], 3.0 / 60);
    view.setPaused(true);
    EXPECT_FALSE(driver.step());
    EXPECT_EQ(scene->timestamps.size(), 3u);
    EXPECT_EQ(view.renders, 3);
    EXPECT_DOUBLE_EQ(driver.time(), 4.0 / 60);
    view.setPaused(false);
    EXPECT_TRUE(driver.step());
    EXPECT_EQ(view.pauses, (std::vector<bool>{true, false}));
}

TEST(View, FirstFrameAfterUnpausingHasNoTimeStep) {
    auto scene = std::make_shared<RecordingScene>(Size{100, 100});
    RecordingView view;
    view.presentScene(scene);
    auto n = Node::make();
    scene->addChild(n);
    n->run(Action::moveBy({60, 0}, 1));
    view.frame(1.0);  // first frame: dt 0
    EXPECT_EQ(n->position().x, 0);
    view.frame(1.2);
    EXPECT_NEAR(n->position().x, 12, 1e-9);
    view.frame(5.0);  // a stalled frame counts as 0.25 s at most
    EXPECT_NEAR(n->position().x, 27, 1e-9);
    view.setPaused(true);
    view.setPaused(false);
    view.frame(100.0);  // un-paused: no jump
    EXPECT_NEAR(n->position().x, 27, 1e-9);
}
