// SPDX-License-Identifier: MIT
// What the overlay repaints between frames: the old and new places of every drawn node that
// changed, and nothing for what stayed as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

#include "platform/render/DirtyTracker.h"
#include "platform/render/Renderer.h"
#include "platform/scene/Scene.h"
#include "platform/scene/ShapeNode.h"
#include "platform/scene/SpriteNode.h"

namespace {

using platform::Rect;
using platform::DirtyTracker;
using platform::mergeTouching;

bool covers(const std::vector<Rect>& rects, const Rect& r) {
    return std::any_of(rects.begin(), rects.end(), [&](const Rect& d) {
        return d.minX() <= r.minX() && d.minY() <= r.minY() && d.maxX() >= r.maxX() && d.maxY() >= r.maxY();
    });
}

double area(const std::vector<Rect>& rects) {
    double a = 0;
    for (const Rect& r : rects) a += r.width() * r.height();
    return a;
}

class DirtyTrackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = std::make_shared<platform::Scene>(platform::Size{800, 600});
        auto texture = std::make_shared<const platform::Texture>(platform::Bitmap(4, 4));
        ball = platform::SpriteNode::make(texture, {40, 40});
        ball->setPosition({100, 100});
        hoop = platform::Node::make();
        hoop->setPosition({600, 300});
        net = platform::ShapeNode::make(platform::Path::circle({0, 0}, 30));
        hoop->addChild(net);
        scene->addChild(ball);
        scene->addChild(hoop);
        first = tracker.update(*scene);
    }

    std::shared_ptr<platform::Scene> scene;
    std::shared_ptr<platform::SpriteNode> ball;
    std::shared_ptr<platform::Node> hoop;
    std::shared_ptr<platform::ShapeNode> net;
    DirtyTracker tracker;
    std::vector<Rect> first;
};

TEST_F(DirtyTrackerTest, FirstFrameRepaintsEveryDrawnNodeAndAStillFrameNothing) {
    EXPECT_EQ(first.size(), 2u);
    EXPECT_TRUE(covers(first, platform::drawnBounds(*ball)));
    EXPECT_TRUE(covers(first, platform::drawnBounds(*net)));
    EXPECT_EQ(tracker.nodeCount(), 2u);
    EXPECT_TRUE(tracker.update(*scene).empty());
}

TEST_F(DirtyTrackerTest, ChangesRepaintOldAndNewPlacesOfWhatChangedOnly) {
    const Rect ballBefore = platform::drawnBounds(*ball);
    const Rect netBefore = platform::drawnBounds(*net);

    ball->setPosition({300, 100});
    std::vector<Rect> dirty = tracker.update(*scene);
    EXPECT_TRUE(covers(dirty, ballBefore));
    EXPECT_TRUE(covers(dirty, platform::drawnBounds(*ball)));
    EXPECT_FALSE(covers(dirty, netBefore));
    EXPECT_LT(area(dirty), 3 * 42 * 42);  // two small areas, not the span between them

    // Same bounds, other pixels: a quarter turn of a square sprite, a recoloured stroke.
    ball->setZRotation(std::numbers::pi / 2);
    dirty = tracker.update(*scene);
    EXPECT_TRUE(covers(dirty, platform::drawnBounds(*ball)));
    net->strokeColor = platform::Color::black();
    dirty = tracker.update(*scene);
    ASSERT_EQ(dirty.size(), 1u);
    EXPECT_TRUE(covers(dirty, netBefore));

    // A moved parent moves what it holds.
    hoop->setPosition({500, 300});
    dirty = tracker.update(*scene);
    EXPECT_TRUE(covers(dirty, netBefore));
    EXPECT_TRUE(covers(dirty, platform::drawnBounds(*net)));
    EXPECT_FALSE(covers(dirty, platform::drawnBounds(*ball)));
}

TEST_F(DirtyTrackerTest, HiddenRemovedAndNewNodesRepaintWhereTheyWereOrAre) {
    const Rect netBefore = platform::drawnBounds(*net);
    hoop->setHidden(true);
    EXPECT_TRUE(covers(tracker.update(*scene), netBefore));
    hoop->setHidden(false);
    EXPECT_TRUE(covers(tracker.update(*scene), netBefore));

    const Rect ballBefore = platform::drawnBounds(*ball);
    ball->removeFromParent();
    ball.reset();  // its address may now be reused by the next node
    auto replacement = platform::ShapeNode::make(platform::Path::circle({0, 0}, 5));
    replacement->setPosition({400, 500});
    scene->addChild(replacement);
    const std::vector<Rect> dirty = tracker.update(*scene);
    EXPECT_TRUE(covers(dirty, ballBefore));
    EXPECT_TRUE(covers(dirty, platform::drawnBounds(*replacement)));
    EXPECT_EQ(tracker.nodeCount(), 2u);

    tracker.reset();
    EXPECT_EQ(tracker.update(*scene).size(), 2u);
}

TEST(MergeTouching, UnitesOverlappingAndTouchingRectanglesOnly) {
    struct Case {
        std::vector<Rect> in;
        std::vector<Rect> out;
    };
    const Case cases[] = {
        {{}, {}},
        {{{0, 0, 10, 10}, {20, 0, 10, 10}}, {{0, 0, 10, 10}, {20, 0, 10, 10}}},
        {{{0, 0, 10, 10}, {10, 0, 10, 10}}, {{0, 0, 20, 10}}},          // touching edges
        {{{0, 0, 10, 10}, {5, 5, 10, 10}}, {{0, 0, 15, 15}}},            // overlapping
        {{{0, 0, 10, 10}, {20, 0, 10, 10}, {9, 0, 12, 2}}, {{0, 0, 30, 10}}},  // a bridge joins two
        {{{0, 0, 0, 10}, {3, 3, 1, 1}}, {{3, 3, 1, 1}}},                 // empty dropped
        {{{10, 10, -5, -5}}, {{5, 5, 5, 5}}},                            // standardised
    };
    for (const Case& c : cases) EXPECT_EQ(mergeTouching(c.in), c.out);
}

}  // namespace
