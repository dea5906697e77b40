// SPDX-License-Identifier: MIT
// The body proxy: written velocities and transforms read back as written, settings kept until a
// world takes the body, each setting reaching the engine whether written before or after, mass
// in kilograms, shapes in the node's frame.
#include "platform/physics/PhysicsBody.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "tests/platform/physics/PhysicsTestScenes.h"

namespace {

using namespace physics_test;

// ---- Written values read back as written -----------------------------------------------------

// Values the scene writes and then compares: a bounce, a scoring threshold, a capped fling.
const std::vector<Vector> writtenVelocities = {
    {180, -1250}, {0, -40}, {0, -40.5}, {123.456, -0.1}, {2600 * 0.6, -2600 * 0.8}, {1e-3, 3e4}};

TEST(PhysicsBodyVelocity, WrittenVelocityReadsBackExactlyInAndOutOfAWorld) {
    auto world = makeWorld();
    auto inWorld = addBall(*world, {500, 500});
    auto outside = makeBall();
    for (const Vector v : writtenVelocities) {
        inWorld->setVelocity(v);
        outside->setVelocity(v);
        EXPECT_EQ(inWorld->velocity(), v);
        EXPECT_EQ(outside->velocity(), v);
    }
    inWorld->setAngularVelocity(-3.3);
    EXPECT_EQ(inWorld->angularVelocity(), -3.3);

    // Kept outside a world, applied on entry, still exact.
    outside->setVelocity({0, -40});
    world->add(outside, {900, 500}, 0);
    EXPECT_EQ(outside->velocity(), (Vector{0, -40}));
}

TEST(PhysicsBodyVelocity, WrittenVelocityHoldsForTheNextStep) {
    auto world = makeWorld({0, 0});
    auto ball = addBall(*world, {500, 500});
    ball->setLinearDamping(0);
    for (const Vector v : writtenVelocities) {
        const Point before = ball->position();
        ball->setVelocity(v);
        ASSERT_EQ(world->step(PhysicsWorld::fixedStep), 1);
        EXPECT_EQ(ball->velocity(), v) << "nothing acted on the ball, so nothing changed";
        const Point expected = before + v * PhysicsWorld::fixedStep;
        EXPECT_NEAR(ball->position().x, expected.x, 1e-6 * std::abs(expected.x) + 1e-3);
        EXPECT_NEAR(ball->position().y, expected.y, 1e-6 * std::abs(expected.y) + 1e-3);
    }

    // Under gravity the step starts from the written velocity.
    world->setGravity({0, -7});
    ball->setVelocity({180, -1250});
    world->step(PhysicsWorld::fixedStep);
    EXPECT_NEAR(ball->velocity().dx, 180, 1e-3);
    EXPECT_NEAR(ball->velocity().dy, -1250 - 1050 * PhysicsWorld::fixedStep, 1e-2);
}

TEST(PhysicsBodyVelocity, StaticBodyHasNoVelocityInAWorld) {
    auto world = makeWorld();
    auto block = addSolidRect(*world, {300, 300}, {50, 50});
    block->setVelocity({100, 0});
    block->setAngularVelocity(2);
    world->step(frame);
    EXPECT_EQ(block->velocity(), Vector{});
    EXPECT_EQ(block->angularVelocity(), 0);
    EXPECT_EQ(block->position(), (Point{300, 300}));
}

TEST(PhysicsBodyTransform, WrittenTransformReadsBackExactlyAndLaterSteps) {
    auto world = makeWorld();
    auto block = addSolidRect(*world, {300.1, 77.7}, {50, 50}, 0.3);
    EXPECT_EQ(block->position(), (Point{300.1, 77.7}));
    EXPECT_EQ(block->rotation(), 0.3);
    block->setTransform({1234.567, 89.01}, -1.234);
    for (int f = 0; f < 10; ++f) world->step(frame);
    EXPECT_EQ(block->position(), (Point{1234.567, 89.01})) << "a static body keeps its place";
    EXPECT_EQ(block->rotation(), -1.234);
}

// ---- Settings reach the engine ---------------------------------------------------------------

struct Throw {
    std::vector<Point> positions;
    std::vector<double> rotations;
};

// A ball and a box thrown at each other over a floor; `configure` sets both bodies up and runs
// either before or after they join the world.
template <typename Configure>
Throw throwBallAndBox(bool configureBeforeAdding, Configure configure) {
    auto world = makeWorld();
    addFloor(*world);
    auto ball = PhysicsBody::circle(ballRadius);
    auto box = PhysicsBody::rectangle({60, 30});
    if (configureBeforeAdding) configure(*ball, *box);
    world->add(ball, {300, 200}, 0);
    world->add(box, {700, 100}, 0.2);
    if (!configureBeforeAdding) configure(*ball, *box);
    Throw result;
    for (int f = 0; f < 150; ++f) {
        world->step(frame);
        result.positions.push_back(ball->position());
        result.positions.push_back(box->position());
        result.rotations.push_back(ball->rotation());
        result.rotations.push_back(box->rotation());
    }
    return result;
}

void configureThrow(PhysicsBody& ball, PhysicsBody& box) {
    ball.setMass(0.62);
    ball.setRestitution(0.8);
    ball.setFriction(0.9);
    ball.setLinearDamping(0.3);
    ball.setAngularDamping(0.7);
    ball.setUsesPreciseCollisionDetection(true);
    ball.setCategoryBitMask(ballCategory);
    ball.setCollisionBitMask(solidCategory | ballCategory);
    ball.setVelocity({700, 300});
    ball.setAngularVelocity(-4);
    box.setMass(3);
    box.setRestitution(0.1);
    box.setFriction(0.2);
    box.setLinearDamping(0.05);
    box.setAngularDamping(2);
    box.setAllowsRotation(false);
    box.setCategoryBitMask(ballCategory);
    box.setCollisionBitMask(solidCategory);
    box.setVelocity({-500, 200});
}

TEST(PhysicsBodySettings, SettingsWrittenBeforeJoiningAWorldActLikeSettingsWrittenAfter) {
    const Throw before = throwBallAndBox(true, configureThrow);
    const Throw after = throwBallAndBox(false, configureThrow);
    const Throw unconfigured = throwBallAndBox(true, [](PhysicsBody&, PhysicsBody&) {});
    ASSERT_EQ(before.positions.size(), after.positions.size());
    double largestGap = 0;
    double gapToUnconfigured = 0;
    for (std::size_t i = 0; i < before.positions.size(); ++i) {
        largestGap = std::max(largestGap, distance(before.positions[i], after.positions[i]));
        largestGap = std::max(largestGap, std::abs(before.rotations[i] - after.rotations[i]));
        gapToUnconfigured = std::max(gapToUnconfigured,
                                     distance(before.positions[i], unconfigured.positions[i]));
    }
    EXPECT_LT(largestGap, 1e-3);
    EXPECT_GT(gapToUnconfigured, 50) << "the settings should matter in this scene";
    EXPECT_EQ(before.rotations.back(), 0.2) << "the box may not rotate";
}

TEST(PhysicsBodySettings, FrictionChangedDuringAContactActsOnIt) {
    auto world = makeWorld();
    auto floor = addFloor(*world);
    floor->setFriction(1);
    auto ball = addBall(*world, {300, ballRadius}, {400, 0});
    ball->setFriction(0);
    ball->setAngularDamping(0);
    for (int f = 0; f < 20; ++f) world->step(frame);
    EXPECT_EQ(ball->angularVelocity(), 0) << "a frictionless ball slides without turning";

    ball->setFriction(1);
    for (int f = 0; f < 20; ++f) world->step(frame);
    // Rolling to the right turns clockwise: ω = -v / r, with r a little short of the radius
    // because the engine places the contact point in the middle of the skin.
    const double rolling = -ball->velocity().dx / ballRadius;
    EXPECT_NEAR(ball->angularVelocity(), rolling, 0.03 * std::abs(rolling));
    EXPECT_LT(ball->angularVelocity(), -5);
}

TEST(PhysicsBodySettings, DampingSlowsAsItShould) {
    auto world = makeWorld({0, 0});
    auto ball = addBall(*world, {500, 500}, {1000, 0});
    ball->setLinearDamping(1);
    ball->setAngularDamping(2);
    ball->setAngularVelocity(10);
    for (int f = 0; f < 60; ++f) world->step(frame);
    // The engine's damping, v ← v / (1 + c·h) per substep, is close to e^(−c·t).
    EXPECT_NEAR(ball->velocity().dx, 1000 * std::exp(-1.0), 5);
    EXPECT_NEAR(ball->angularVelocity(), 10 * std::exp(-2.0), 0.05);
}

TEST(PhysicsBodySettings, TypeSwitchesHoldAndReleaseTheBodyAndEdgesStayStatic) {
    auto world = makeWorld();
    auto ball = makeBall();
    ball->setDynamic(false);
    world->add(ball, {500, 500}, 0);
    for (int f = 0; f < 30; ++f) world->step(frame);
    EXPECT_EQ(ball->position(), (Point{500, 500}));

    ball->setDynamic(true);
    for (int f = 0; f < 30; ++f) world->step(frame);
    EXPECT_LT(ball->position().y, 400);

    ball->setDynamic(false);
    EXPECT_EQ(ball->velocity(), Vector{});
    const Point held = ball->position();
    for (int f = 0; f < 30; ++f) world->step(frame);
    EXPECT_EQ(ball->position(), held);

    auto edge = PhysicsBody::edge({0, 0}, {10, 0});
    EXPECT_FALSE(edge->isDynamic());
    edge->setDynamic(true);
    EXPECT_FALSE(edge->isDynamic());
}

TEST(PhysicsBodySettings, BodyThatMayNotRotateKeepsItsAngle) {
    auto world = makeWorld();
    addFloor(*world);
    auto ball = addBall(*world, {300, ballRadius}, {400, 0});
    ball->setAllowsRotation(false);
    ball->setAngularVelocity(5);
    EXPECT_EQ(ball->angularVelocity(), 0);
    for (int f = 0; f < 60; ++f) world->step(frame);
    EXPECT_EQ(ball->rotation(), 0);
    EXPECT_GT(ball->position().x, 400) << "it slides instead";
}

// ---- Mass ------------------------------------------------------------------------------------

// Head-on, without bounce or friction, the pair moves on at the total momentum over the total
// mass; only right masses (density from each shape's own area) give the right speed.
TEST(PhysicsBodyMass, MassIsKilogramsWhateverTheShapeSize) {
    struct Case {
        double ballMass;
        Size boxSize;
        double boxMass;
    };
    for (const Case c : {Case{0.62, {40, 40}, 1.24}, Case{0.62, {200, 10}, 0.31},
                         Case{2.0, {30, 90}, 2.0}}) {
        auto world = makeWorld({0, 0});
        auto ball = addBall(*world, {300, 500}, {600, 0});
        ball->setMass(c.ballMass);
        ball->setRestitution(0);
        ball->setFriction(0);
        ball->setLinearDamping(0);
        auto box = PhysicsBody::rectangle(c.boxSize);
        box->setMass(c.boxMass);
        box->setRestitution(0);
        box->setFriction(0);
        box->setLinearDamping(0);
        box->setCategoryBitMask(solidCategory);
        world->add(box, {500, 500}, 0);
        EXPECT_EQ(box->mass(), c.boxMass);
        for (int f = 0; f < 60; ++f) world->step(frame);
        const double shared = 600 * c.ballMass / (c.ballMass + c.boxMass);
        EXPECT_NEAR(box->velocity().dx, shared, 0.01 * shared) << c.boxSize.width;
        EXPECT_NEAR(ball->velocity().dx, shared, 0.01 * shared) << c.boxSize.width;
    }
}

// ---- Shapes in the node's frame --------------------------------------------------------------

TEST(PhysicsBodyShapes, EdgeAndRectangleLieInTheNodesFrame) {
    auto world = makeWorld();
    // An edge from (0, 0) to (100, 0) on a node at (300, 50) turned a quarter turn: it runs
    // from (300, 50) up to (300, 150). A ball falling at x = 300 lands on its top end.
    auto edge = PhysicsBody::edge({0, 0}, {100, 0});
    world->add(edge, {300, 50}, std::numbers::pi / 2);
    // A 200 × 20 plank turned upright on a node at (700, 100): its top is at y = 200.
    auto plank = addSolidRect(*world, {700, 100}, {200, 20}, std::numbers::pi / 2);
    auto onEdge = addBall(*world, {300, 400});
    auto onPlank = addBall(*world, {700, 400});
    auto beside = addBall(*world, {500, 400});
    for (auto& ball : {onEdge, onPlank, beside}) ball->setCollisionBitMask(0xFFFFFFFFu);
    for (int f = 0; f < 50; ++f) world->step(frame);

    // Caught on the first impact, before anything rolls off a 20-point top.
    EXPECT_GT(onEdge->position().y, 150 + ballRadius - 2);
    EXPECT_LT(onEdge->position().y, 400);
    EXPECT_GT(onPlank->position().y, 200 + ballRadius - 2);
    EXPECT_LT(onPlank->position().y, 400);
    EXPECT_LT(beside->position().y, 100);
}

// ---- Precise collision detection -------------------------------------------------------------

// Two dynamic bodies only get continuous collision when one of them asks for it.
TEST(PhysicsBodyPrecise, PreciseBallDoesNotPassThroughAThinDynamicBody) {
    const auto passesThrough = [](bool precise) {
        auto world = makeWorld({0, 0});
        auto plank = PhysicsBody::rectangle({10, 400});
        plank->setMass(50);
        plank->setCategoryBitMask(solidCategory);
        world->add(plank, {1000, 500}, 0);
        auto ball = PhysicsBody::circle(6);
        ball->setMass(0.05);
        ball->setCategoryBitMask(ballCategory);
        ball->setUsesPreciseCollisionDetection(precise);
        ball->setVelocity({2600, 0});
        world->add(ball, {1000 - 5 - 6 - 2, 500}, 0);
        for (int f = 0; f < 10; ++f) world->step(frame);
        return ball->position().x > plank->position().x;
    };
    EXPECT_FALSE(passesThrough(true));
    EXPECT_TRUE(passesThrough(false)) << "this scene should need precise detection";
}

}  // namespace
