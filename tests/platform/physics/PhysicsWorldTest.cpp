// SPDX-License-Identifier: MIT
// The world: a dropped ball's bounces and rest, one-sided collision masks, contact starts
// queued until after the step, tunnel-free fast balls, static bodies moved onto a ball,
// the substep cap, and how bodies leave a world.
#include "platform/physics/PhysicsWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "tests/platform/physics/PhysicsTestScenes.h"

namespace {

using namespace physics_test;
using platform::Contact;

// ---- Bounce and rest -----------------------------------------------------------------------

// The scene's rest test: speed below 6 points/s and spin below 0.25 rad/s.
bool atRest(const PhysicsBody& ball) {
    return ball.velocity().length() < 6 && std::abs(ball.angularVelocity()) < 0.25;
}

TEST(PhysicsWorldBounce, DroppedBallBouncesSeveralTimesThenRestsOnTheFloorWithoutJitter) {
    auto world = makeWorld();
    addFloor(*world);
    // Its lowest point 300 points above the floor.
    auto ball = addBall(*world, {500, 300 + ballRadius});

    int bounces = 0;
    double previousVy = 0;
    double restedFor = 0;
    double settledAt = -1;  // seconds, when the scene would have paused
    for (int f = 1; f <= 60 * 6; ++f) {
        world->step(frame);
        const double vy = ball->velocity().dy;
        if (previousVy < 0 && vy > 0) ++bounces;
        previousVy = vy;
        restedFor = atRest(*ball) ? restedFor + frame : 0;
        if (settledAt < 0 && restedFor > 1.6) settledAt = f * frame;
    }
    EXPECT_GE(bounces, 4) << "a basketball bounces a few times";
    ASSERT_GT(settledAt, 0) << "the ball never came to rest";
    EXPECT_LT(settledAt, 6.0);
    EXPECT_GE(ball->position().y, ballRadius) << "the ball sank into the floor";
    EXPECT_LE(ball->position().y, ballRadius + skin) << "the ball floats above the floor";
    EXPECT_NEAR(ball->position().x, 500, 0.01) << "a straight drop stays straight";

    // Once at rest it stays there: no creeping, no micro-bounces.
    const double restY = ball->position().y;
    double maxSpeed = 0;
    double maxDrift = 0;
    for (int f = 0; f < 60 * 5; ++f) {
        world->step(frame);
        maxSpeed = std::max(maxSpeed, ball->velocity().length());
        maxDrift = std::max(maxDrift, std::abs(ball->position().y - restY));
    }
    EXPECT_LT(maxSpeed, 1.0);
    EXPECT_LT(maxDrift, 0.01);
}

TEST(PhysicsWorldBounce, BallRestsOnTheTopOfAStaticRectangleAtTheSameHeightAsOnAnEdge) {
    auto world = makeWorld();
    addSolidRect(*world, {500, 50}, {300, 100});
    auto ball = addBall(*world, {500, 100 + ballRadius + 80});
    for (int f = 0; f < 60 * 6; ++f) world->step(frame);
    EXPECT_TRUE(atRest(*ball));
    EXPECT_GE(ball->position().y, 100 + ballRadius);
    EXPECT_LE(ball->position().y, 100 + ballRadius + skin);
}

TEST(PhysicsWorldBounce, DynamicBoxSettlesOnTheFloorWithoutJitter) {
    auto world = makeWorld();
    addFloor(*world);
    auto box = PhysicsBody::rectangle({60, 40});
    box->setMass(1);
    box->setRestitution(0.3);
    box->setFriction(0.5);
    box->setCategoryBitMask(ballCategory);
    box->setCollisionBitMask(solidCategory);
    world->add(box, {400, 200}, 0.3);
    for (int f = 0; f < 60 * 5; ++f) world->step(frame);
    const Point settled = box->position();
    double maxSpeed = 0;
    for (int f = 0; f < 60 * 3; ++f) {
        world->step(frame);
        maxSpeed = std::max(maxSpeed, box->velocity().length());
    }
    EXPECT_LT(maxSpeed, 1.0);
    EXPECT_NEAR(box->position().x, settled.x, 0.05);
    // Lying on one of its sides, whichever it tipped onto.
    const double halfSide = std::abs(std::cos(box->rotation())) > 0.5 ? 20 : 30;
    // Two skins, the box's and the floor's, less the overlap the solver allows.
    EXPECT_GE(box->position().y, halfSide + skin);
    EXPECT_LE(box->position().y, halfSide + 2 * skin);
}

// ---- Sensors and contact starts --------------------------------------------------------------

// A 6-point strip like the score sensor: collides with nothing, may ask for reports.
std::shared_ptr<PhysicsBody> addSensor(PhysicsWorld& world, Point centre,
                                       std::uint32_t contactTest) {
    auto sensor = PhysicsBody::rectangle({120, 6});
    sensor->setDynamic(false);
    sensor->setCategoryBitMask(sensorCategory);
    sensor->setCollisionBitMask(0);
    sensor->setContactTestBitMask(contactTest);
    world.add(sensor, centre, 0);
    return sensor;
}

struct SensorCase {
    std::string name;
    std::uint32_t sensorContactTest;
    std::uint32_t ballContactTest;
    double speed;  // points per second, downwards
    int reportsPerPass;
};

void PrintTo(const SensorCase& c, std::ostream* os) { *os << c.name; }

class SensorPass : public testing::TestWithParam<SensorCase> {};

TEST_P(SensorPass, BallPassesThroughAndEachPassReportsAsAsked) {
    const SensorCase& c = GetParam();
    auto world = makeWorld({0, 0});
    auto sensor = addSensor(*world, {500, 400}, c.sensorContactTest);
    auto ball = addBall(*world, {500, 400 + 100}, {0, -c.speed});
    ball->setLinearDamping(0);
    ball->setContactTestBitMask(c.ballContactTest);
    EXPECT_TRUE(world->takeContacts().empty()) << "nothing is reported before a step";

    // Down through the strip, then back up through it.
    int reports = 0;
    const auto pass = [&](double direction) {
        ball->setVelocity({0, direction * c.speed});
        const auto beyond = [&] { return direction * (ball->position().y - 400) >= 100; };
        for (int f = 0; f < 6000 && !beyond(); ++f) {
            world->step(frame);
            for (const Contact& contact : world->takeContacts()) {
                ++reports;
                const bool named = (contact.bodyA == ball && contact.bodyB == sensor) ||
                                   (contact.bodyA == sensor && contact.bodyB == ball);
                EXPECT_TRUE(named) << "a contact names both bodies";
            }
        }
        EXPECT_NEAR(ball->velocity().dy, direction * c.speed, 1e-6 * c.speed)
            << "the sensor does not deflect the ball";
    };
    pass(-1);
    EXPECT_LT(ball->position().y, 400 - 26) << "the ball passed below the strip";
    EXPECT_EQ(reports, c.reportsPerPass);
    pass(+1);
    EXPECT_GT(ball->position().y, 400 + 26);
    EXPECT_EQ(reports, 2 * c.reportsPerPass);
    EXPECT_TRUE(world->takeContacts().empty()) << "takeContacts hands each contact out once";
}

INSTANTIATE_TEST_SUITE_P(
    PhysicsWorldContacts, SensorPass,
    testing::Values(
        SensorCase{"SensorAsks_Slow", ballCategory, 0, 40.5, 1},
        SensorCase{"SensorAsks_Medium", ballCategory, 0, 600, 1},
        SensorCase{"SensorAsks_MaxSpeed", ballCategory, 0, 2600, 1},
        SensorCase{"BallAsks", 0, sensorCategory, 600, 1},
        SensorCase{"BothAsk", ballCategory, sensorCategory, 2600, 1},
        SensorCase{"NeitherAsks", 0, solidCategory, 600, 0},
        SensorCase{"SensorAsksForOtherCategory", solidCategory, 0, 600, 0}),
    [](const testing::TestParamInfo<SensorCase>& info) { return info.param.name; });

TEST(PhysicsWorldContacts, ContactsAreQueuedDuringTheStepAndHandedOutAfterItInOrder) {
    auto world = makeWorld({0, 0});
    auto upper = addSensor(*world, {500, 300}, ballCategory);
    auto lower = addSensor(*world, {500, 240}, ballCategory);
    auto ball = addBall(*world, {500, 360}, {0, -2600});

    // One call long enough to cross both strips: both starts wait in the queue, in order.
    world->step(0.06);
    const std::vector<Contact> contacts = world->takeContacts();
    ASSERT_EQ(contacts.size(), 2u);
    const auto other = [&](const Contact& c) { return c.bodyA == ball ? c.bodyB : c.bodyA; };
    EXPECT_EQ(other(contacts[0]), upper);
    EXPECT_EQ(other(contacts[1]), lower);
    EXPECT_TRUE(world->takeContacts().empty());
}

TEST(PhysicsWorldContacts, ContactKeepsItsBodiesAliveAfterTheyLeaveTheWorld) {
    auto world = makeWorld({0, 0});
    auto sensor = addSensor(*world, {500, 300}, ballCategory);
    auto ball = addBall(*world, {500, 340}, {0, -600});
    for (int f = 0; f < 10; ++f) world->step(frame);
    std::vector<Contact> contacts = world->takeContacts();
    ASSERT_EQ(contacts.size(), 1u);

    std::weak_ptr<PhysicsBody> weakBall = ball;
    world->remove(*ball);
    world->remove(*sensor);
    ball.reset();
    sensor.reset();
    EXPECT_FALSE(weakBall.expired());
    EXPECT_EQ(contacts[0].bodyA->categoryBitMask() | contacts[0].bodyB->categoryBitMask(),
              ballCategory | sensorCategory);
    contacts.clear();
    EXPECT_TRUE(weakBall.expired());
}

// ---- One-sided collision masks ---------------------------------------------------------------

struct MaskCase {
    std::string name;
    std::uint32_t ballCollision;     // the ball is dynamic, category 1
    std::uint32_t otherCollision;    // the other body has category 2
    bool otherDynamic;
    bool collide;
};

void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }

class OneSidedCollision : public testing::TestWithParam<MaskCase> {};

// The ball falls onto a plank that rests in no-gravity space. Deflected or not shows in where the
// ball ends up; with a dynamic plank, whether the plank was pushed.
TEST_P(OneSidedCollision, BodiesCollideOnlyWhenADynamicSidesMaskMeetsTheOthersCategory) {
    const MaskCase& c = GetParam();
    auto world = makeWorld({0, 0});
    auto plank = PhysicsBody::rectangle({200, 20});
    plank->setDynamic(c.otherDynamic);
    plank->setCategoryBitMask(solidCategory);
    plank->setCollisionBitMask(c.otherCollision);
    plank->setLinearDamping(0);
    world->add(plank, {500, 300}, 0);
    auto ball = addBall(*world, {500, 400}, {0, -300});
    ball->setCollisionBitMask(c.ballCollision);
    ball->setLinearDamping(0);

    for (int f = 0; f < 60; ++f) world->step(frame);
    if (c.collide) {
        EXPECT_GT(ball->position().y, plank->position().y) << "the ball went through";
        if (c.otherDynamic) {
            EXPECT_LT(plank->velocity().dy, -1) << "the plank was not pushed";
        }
    } else {
        EXPECT_NEAR(ball->position().y, 400 - 300, 1) << "the ball was deflected";
        EXPECT_EQ(plank->velocity(), Vector{});
        EXPECT_EQ(plank->position(), (Point{500, 300}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    PhysicsWorldMasks, OneSidedCollision,
    testing::Values(
        MaskCase{"BallWantsStatic", solidCategory, ballCategory, false, true},
        MaskCase{"BallWantsStaticWhichIgnoresIt", solidCategory, 0x8, false, true},
        MaskCase{"OnlyStaticWantsBall", 0x8, ballCategory, false, false},
        MaskCase{"NeitherWants", 0x8, 0x8, false, false},
        MaskCase{"BallWantsDynamic", solidCategory, 0x8, true, true},
        MaskCase{"DynamicWantsBall", 0x8, ballCategory, true, true},
        MaskCase{"NeitherDynamicWants", 0x8, 0x8, true, false}),
    [](const testing::TestParamInfo<MaskCase>& info) { return info.param.name; });

TEST(PhysicsWorldMasks, MaskChangedInTheWorldActsOnAContactThatAlreadyExists) {
    auto world = makeWorld();
    addFloor(*world);
    auto ball = addBall(*world, {500, ballRadius + 1});
    for (int f = 0; f < 30; ++f) world->step(frame);
    ASSERT_GT(ball->position().y, ballRadius - 1);

    ball->setCollisionBitMask(0);  // a sensor now: falls through the floor it rests on
    for (int f = 0; f < 30; ++f) world->step(frame);
    EXPECT_LT(ball->position().y, -20);

    ball->setCollisionBitMask(solidCategory);
    ball->setCategoryBitMask(0x8);  // the floor only takes category 1, but the ball's mask decides
    world->add(PhysicsBody::edge({0, -200}, {2000, -200}), {0, 0}, 0);
    for (int f = 0; f < 120; ++f) world->step(frame);
    EXPECT_GT(ball->position().y, -200) << "an edge with default masks stops the ball";
}

// ---- Fast balls do not tunnel ---------------------------------------------------------------

struct Wall {
    std::string name;
    bool isEdge;
    double rotation;  // radians; the wall's length runs along this direction
};

void PrintTo(const Wall& c, std::ostream* os) { *os << c.name; }

class FastBall : public testing::TestWithParam<Wall> {};

// A ball at the speed cap thrown at a 10-point wall (or an edge) from many directions and
// offsets, including near the ends, must never have its centre cross the wall's line between
// the wall's ends, nor overlap the wall when looked at after a frame.
TEST_P(FastBall, NeverPassesThroughAThinStaticWall) {
    const Wall& wall = GetParam();
    constexpr double halfLength = 100;
    constexpr double thickness = 10;
    constexpr double speed = 2600;
    const Point centre{1000, 1000};
    const Vector along{std::cos(wall.rotation), std::sin(wall.rotation)};
    const Vector normal{-along.dy, along.dx};
    const auto dot = [](Vector a, Vector b) { return a.dx * b.dx + a.dy * b.dy; };

    int throws = 0;
    for (double side : {1.0, -1.0}) {
        for (int angleStep = -8; angleStep <= 8; ++angleStep) {
            const double approach = angleStep * (std::numbers::pi / 20);  // -72° ... 72°
            for (double offset = -110; offset <= 110; offset += 11) {
                auto world = makeWorld();
                if (wall.isEdge) {
                    auto edge = PhysicsBody::edge(Point{0, 0} - along * halfLength,
                                                  Point{0, 0} + along * halfLength);
                    makeSolid(*edge, 0.64, 0.6);
                    world->add(edge, centre, 0);
                } else {
                    addSolidRect(*world, centre, {2 * halfLength, thickness}, wall.rotation);
                }
                // Start 60 points off the wall's face, aimed at the point `offset` along it.
                const Vector inwards = normal * -side;
                const Vector direction =
                    inwards * std::cos(approach) + along * std::sin(approach);
                const Point target = centre + along * offset;
                const double halfWidth = wall.isEdge ? 0 : thickness / 2;
                const Point start = target - direction * ((halfWidth + ballRadius + 60) /
                                                          std::cos(approach));
                auto ball = addBall(*world, start, direction * speed);
                ++throws;

                double previous = dot(start - centre, normal) * side;
                Point previousPos = start;
                for (int f = 0; f < 20; ++f) {
                    world->step(frame);
                    const Point p = ball->position();
                    const double d = dot(p - centre, normal) * side;  // > 0 on the start side
                    if (previous > 0 && d <= 0) {
                        const double t = previous / (previous - d);
                        const Point crossing = previousPos + (p - previousPos) * t;
                        ASSERT_GT(std::abs(dot(crossing - centre, along)), halfLength)
                            << "tunnelled: side " << side << " approach " << approach
                            << " offset " << offset << " frame " << f;
                    }
                    if (std::abs(dot(p - centre, along)) <= halfLength) {
                        ASSERT_GT(std::abs(dot(p - centre, normal)),
                                  halfWidth + ballRadius - 3)
                            << "overlaps the wall: side " << side << " approach " << approach
                            << " offset " << offset << " frame " << f;
                    }
                    previous = d;
                    previousPos = p;
                }
            }
        }
    }
    EXPECT_EQ(throws, 2 * 17 * 21);
}

INSTANTIATE_TEST_SUITE_P(PhysicsWorldTunnelling, FastBall,
                         testing::Values(Wall{"FlatRectangle", false, 0},
                                         Wall{"SlantedRectangle", false, 0.4},
                                         Wall{"UprightRectangle", false, std::numbers::pi / 2},
                                         Wall{"FlatEdge", true, 0},
                                         Wall{"SlantedEdge", true, -1.1}),
                         [](const testing::TestParamInfo<Wall>& info) { return info.param.name; });

// ---- One-sided edges -------------------------------------------------------------------------

// A one-sided edge from left to right holds what comes from above, at any speed up to the cap and
// from any direction, lets through what comes from below at any speed, and lets a ball roll off
// its ends.
TEST(PhysicsWorldOneSided, HoldsFromAboveLetsThroughFromBelowAndRoundsItsEnds) {
    const Point left{800, 500}, right{1200, 500};
    const auto world = [&] {
        auto w = makeWorld();
        auto edge = PhysicsBody::oneSidedEdge(left, right);
        makeSolid(*edge, 0.64, 0.6);
        w->add(edge, {0, 0}, 0);
        return w;
    };
    ASSERT_TRUE(PhysicsBody::oneSidedEdge(left, right)->isOneSided());
    ASSERT_FALSE(PhysicsBody::edge(left, right)->isOneSided());

    for (double speed : {300.0, 1200.0, 2600.0}) {
        for (int angleStep = -6; angleStep <= 6; ++angleStep) {
            const double angle = angleStep * (std::numbers::pi / 16);  // up to 67.5° off straight
            const Vector down{std::sin(angle), -std::cos(angle)};
            for (double x = 820; x <= 1180; x += 40) {
                SCOPED_TRACE(::testing::Message() << "speed " << speed << " angle " << angle << " at x " << x);
                // From above: its centre never crosses the line between the ends.
                auto w = world();
                const Point aim{x, 500};
                auto ball = addBall(*w, aim - down * (ballRadius + 60), down * speed);
                Point previous = ball->position();
                for (int f = 0; f < 20; ++f) {
                    w->step(frame);
                    const Point p = ball->position();
                    if (previous.y > 500 && p.y <= 500) {
                        const double crossX = previous.x + (p.x - previous.x) * (previous.y - 500) / (previous.y - p.y);
                        ASSERT_FALSE(crossX > left.x && crossX < right.x) << "fell through at frame " << f;
                    }
                    previous = p;
                }
                // From below, the same throw upside down, fast enough to rise past it: through it.
                if (speed < 1000) continue;
                auto v = world();
                const Vector up{down.dx, -down.dy};
                auto rising = addBall(*v, aim - up * (ballRadius + 60), up * speed);
                v->step(frame);
                for (int f = 0; f < 30 && rising->position().y < 500 + ballRadius + 2; ++f) v->step(frame);
                EXPECT_GT(rising->position().y, 500 + ballRadius) << "held from below";
            }
        }
    }

    // Rolling along it to its right end, the ball goes over the corner and falls.
    auto w = world();
    auto ball = addBall(*w, {1000, 500 + ballRadius + 1});
    for (int f = 0; f < 60; ++f) w->step(frame);
    ASSERT_NEAR(ball->position().y, 500 + ballRadius, skin + 0.5);
    ball->setVelocity({200, 0});
    for (int f = 0; f < 180; ++f) w->step(frame);
    EXPECT_GT(ball->position().x, right.x);
    EXPECT_LT(ball->position().y, 300);
}

// ---- Static bodies moved with setTransform ---------------------------------------------------

TEST(PhysicsWorldStaticBodies, StaticBodyMovedOntoARestingBallPushesItAside) {
    auto world = makeWorld();
    addFloor(*world);
    auto ball = addBall(*world, {500, ballRadius + 2});
    auto block = addSolidRect(*world, {200, 100}, {80, 200});
    for (int f = 0; f < 120; ++f) world->step(frame);  // settle
    ASSERT_NEAR(ball->position().x, 500, 0.01);

    // A drag moves the block in small steps, one per frame, into the ball from the left.
    double blockX = 200;
    for (int f = 0; f < 60; ++f) {
        blockX += 5;
        block->setTransform({blockX, 100}, 0);
        world->step(frame);
        const double blockRight = blockX + 40;
        ASSERT_GT(ball->position().x - ballRadius, blockRight - 6)
            << "the ball sank into the block at frame " << f;
    }
    EXPECT_EQ(block->position(), (Point{blockX, 100})) << "the static body stays where it was put";
    EXPECT_GT(ball->position().x, 500 + 40);

    // A jump onto the ball (a node set somewhere new at once) pushes it out as well.
    block->setTransform({ball->position().x - ballRadius - 40 + 12, 100}, 0);
    for (int f = 0; f < 30; ++f) world->step(frame);
    EXPECT_GT(ball->position().x - ballRadius, block->position().x + 40 - 1);
    EXPECT_GE(ball->position().y, ballRadius - 1) << "pushed into the floor";
}

TEST(PhysicsWorldStaticBodies, BallLandsWhereTheStaticBodyWasMovedNotWhereItWas) {
    auto world = makeWorld();
    auto shelf = addSolidRect(*world, {200, 100}, {200, 20});
    shelf->setTransform({600, 100}, 0);
    auto ball = addBall(*world, {600, 300});
    auto missed = addBall(*world, {200, 300});
    for (int f = 0; f < 180; ++f) world->step(frame);
    EXPECT_NEAR(ball->position().y, 110 + ballRadius, 1);
    EXPECT_LT(missed->position().y, 0);
}

// ---- Stepping --------------------------------------------------------------------------------

TEST(PhysicsWorldStepping, SubstepsComeFromAnAccumulatorAndAStalledFrameIsCapped) {
    auto world = makeWorld();
    auto ball = addBall(*world, {500, 100000});
    ball->setLinearDamping(0);

    EXPECT_EQ(world->step(frame), 2);
    EXPECT_EQ(world->step(1.0 / 240), 0);
    EXPECT_EQ(world->step(1.0 / 240), 1);
    EXPECT_EQ(world->step(0), 0);
    int total = 0;
    for (int f = 0; f < 60; ++f) total += world->step(frame);
    EXPECT_EQ(total, 120);

    // A stalled frame runs at most the cap, and the time beyond it is gone, not owed.
    ball->setVelocity({0, 0});
    EXPECT_EQ(world->step(5.0), PhysicsWorld::maxSubsteps);
    EXPECT_NEAR(ball->velocity().dy, -1050 * PhysicsWorld::maxSubsteps * PhysicsWorld::fixedStep,
                0.01);
    EXPECT_EQ(world->step(frame), 2);
    EXPECT_EQ(world->step(frame), 2);
}

TEST(PhysicsWorldStepping, GravityIsInMetresPerSecondSquaredAt150PointsPerMetre) {
    auto world = makeWorld({0.5, -7});
    EXPECT_EQ(world->gravity(), (Vector{0.5, -7}));
    auto ball = addBall(*world, {500, 100000});
    ball->setLinearDamping(0);
    for (int f = 0; f < 60; ++f) world->step(frame);
    EXPECT_NEAR(ball->velocity().dx, 75, 0.01);
    EXPECT_NEAR(ball->velocity().dy, -1050, 0.05);
    // Semi-implicit Euler at 1/120 s: 1050/2 × t² plus half a substep's worth.
    EXPECT_NEAR(ball->position().y, 100000 - 525 - 1050 * PhysicsWorld::fixedStep / 2, 0.5);
}

// ---- Leaving a world ---------------------------------------------------------------------------

TEST(PhysicsWorldMembership, RemovedBodyKeepsItsLastStateAndCanJoinAnotherWorld) {
    auto world = makeWorld();
    auto ball = addBall(*world, {500, 1000}, {120, 0});
    auto other = addBall(*world, {900, 1000});
    for (int f = 0; f < 30; ++f) world->step(frame);
    const Point position = ball->position();
    const Vector velocity = ball->velocity();
    ASSERT_LT(velocity.dy, -100);

    world->remove(*ball);
    EXPECT_FALSE(ball->isInWorld());
    EXPECT_EQ(world->bodyCount(), 1u);
    ASSERT_EQ(world->bodies().size(), 1u);
    EXPECT_EQ(world->bodies()[0], other);
    EXPECT_EQ(ball->position(), position);
    EXPECT_EQ(ball->velocity(), velocity);
    for (int f = 0; f < 30; ++f) world->step(frame);
    EXPECT_EQ(ball->position(), position) << "a removed body no longer moves";

    // Settings written outside a world are kept for the next one.
    ball->setVelocity({0, 300});
    auto second = makeWorld({0, 0});
    second->add(ball, {100, 100}, 0);
    EXPECT_TRUE(ball->isInWorld());
    second->step(frame);
    EXPECT_NEAR(ball->position().y, 100 + 300 * frame, 0.1);
}

TEST(PhysicsWorldMembership, DestroyingTheWorldDetachesItsBodiesWithTheirLastState) {
    auto world = makeWorld();
    addFloor(*world);
    auto ball = addBall(*world, {500, 300});
    for (int f = 0; f < 20; ++f) world->step(frame);
    const Point position = ball->position();
    world.reset();

    EXPECT_FALSE(ball->isInWorld());
    EXPECT_EQ(ball->position(), position);
    ball->setVelocity({10, 20});
    EXPECT_EQ(ball->velocity(), (Vector{10, 20}));
    EXPECT_EQ(ball->categoryBitMask(), ballCategory);
}

}  // namespace
