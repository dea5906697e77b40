// SPDX-License-Identifier: MIT
// Scene set-up, restored settings, placement, size changes, theme and air changes, wake.
#include <cmath>
#include <limits>

#include "main/net/NetNode.h"
#include "main/scene/SceneCommands.h"
#include "tests/scene/SceneFixture.h"

namespace swishy::testing {
namespace {

using platform::Point;
using platform::Size;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The default placement at 1920 x 1080: the art box's right side 70 points from the right edge.
const Point kDefaultOrigin{1920 - 0.435 * 520 - 70, 0};

TEST_F(SceneTest, FirstStartUsesDefaultsAndWritesNothing) {
    HoopScene& s = present();
    frames(1);

    EXPECT_NEAR(s.hoopOrigin.x, 1623.8, 0.01);
    EXPECT_EQ(s.hoopOrigin.y, 0);
    EXPECT_TRUE(s.hoopPlaced);
    ASSERT_TRUE(s.geometry);
    EXPECT_EQ(s.geometry->height, 520);
    EXPECT_EQ(s.geometry->origin, (Point{0, 0}));
    EXPECT_EQ(s.hoopRoot->position(), s.hoopOrigin);
    // The first frame has no time step, so the ball is still exactly at its spawn point.
    EXPECT_EQ(ballAt(), (Point{420, 28}));
    EXPECT_EQ(s.theme.id, "sor");
    EXPECT_EQ(s.air.id, "medium");
    EXPECT_TRUE(s.showStand);
    EXPECT_FALSE(s.hoopFlipped);
    EXPECT_EQ(s.score, 0);
    EXPECT_TRUE(s.scoringArmed);
    EXPECT_EQ(settings.writes(), 0);

    EXPECT_EQ(s.physicsWorld().gravity(), (platform::Vector{0, -7}));
    EXPECT_EQ(s.backgroundColor, platform::Color::clear());

    // Edges, hoop root, 8 hoop bodies, tether, ball: the ball is added last, after the tether.
    ASSERT_EQ(s.children().size(), 3u + 1 + 8 + 1 + 1);
    EXPECT_EQ(s.children().back(), s.ball);
    EXPECT_EQ(s.children()[s.children().size() - 2], s.tether);
    EXPECT_TRUE(s.tether->isHidden());
    EXPECT_EQ(s.tether->zPosition(), 40);
    EXPECT_EQ(s.tether->lineCap, platform::LineCap::Round);
}

TEST_F(SceneTest, BallAndScreenEdgesHaveTheirPhysics) {
    HoopScene& s = present();
    const platform::PhysicsBody& ball = ballBody();
    EXPECT_EQ(ball.shape(), platform::PhysicsBody::Shape::Circle);
    EXPECT_EQ(ball.radius(), 26);
    EXPECT_TRUE(ball.isDynamic());
    EXPECT_DOUBLE_EQ(ball.mass(), 0.62);
    EXPECT_DOUBLE_EQ(ball.restitution(), 0.64);
    EXPECT_DOUBLE_EQ(ball.friction(), 0.45);
    EXPECT_DOUBLE_EQ(ball.linearDamping(), 0.12);
    EXPECT_DOUBLE_EQ(ball.angularDamping(), 0.55);
    EXPECT_TRUE(ball.allowsRotation());
    EXPECT_TRUE(ball.usesPreciseCollisionDetection());
    EXPECT_EQ(ball.categoryBitMask(), 1u);
    EXPECT_EQ(ball.collisionBitMask(), 2u);
    EXPECT_EQ(ball.contactTestBitMask(), 4u);

    struct Edge {
        Point from, to;
        double restitution, friction;
    };
    const Edge expected[] = {
        {{0, 0}, {1920, 0}, 0.64, 0.6},
        {{0, 0}, {0, 3240}, 0.5, 0.4},
        {{1920, 0}, {1920, 3240}, 0.5, 0.4},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const platform::PhysicsBody* e = s.children()[i]->physicsBody();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->shape(), platform::PhysicsBody::Shape::Edge);
        EXPECT_EQ(e->edgeFrom(), expected[i].from);
        EXPECT_EQ(e->edgeTo(), expected[i].to);
        EXPECT_FALSE(e->isDynamic());
        EXPECT_DOUBLE_EQ(e->restitution(), expected[i].restitution);
        EXPECT_DOUBLE_EQ(e->friction(), expected[i].friction);
        EXPECT_EQ(e->categoryBitMask(), 2u);
        EXPECT_EQ(e->collisionBitMask(), 1u);
        EXPECT_EQ(e->contactTestBitMask(), 0u);
    }
}

TEST_F(SceneTest, HoopHeightAndBallSpawnFollowTheSceneSize) {
    struct Case {
        Size size;
        std::optional<double> storedX;  // a hoop placed in the left half
        double height;
        double spawnX;
    };
    const Case cases[] = {
        {{1920, 1080}, std::nullopt, 520, 420},
        {{1920, 1200}, std::nullopt, 520, 420},
        {{1000, 850}, std::nullopt, 442, 220},  // 0.22 x 1000 < 420
        {{1000, 850}, 50, 442, 780},            // 0.78 x 1000 > 1000 - 420
        {{1000, 600}, std::nullopt, HoopScene::hoopHeight(600, Theme::builtInArt()), 220},  // the ball's minimum
        {{3000, 1080}, 100, 520, 2580},         // 3000 - 420 > 0.78 x 3000
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size.width << "x" << c.size.height);
        settings = {};
        if (c.storedX) settings.setDouble("hoopOriginX", *c.storedX);
        HoopScene& s = present(c.size);
        EXPECT_DOUBLE_EQ(s.geometry->height, c.height);
        EXPECT_DOUBLE_EQ(s.ballSpawn().x, c.spawnX);
        EXPECT_EQ(ballAt(), (Point{c.spawnX, 28}));
    }
}

TEST_F(SceneTest, StoredOriginFarOutsideIsDrawnOnScreenAndStaysTheSavedPlace) {
    settings.setDouble("hoopOriginX", 1e9);
    settings.setDouble("hoopOriginY", 0);
    HoopScene& s = present();

    const platform::Rect content = s.geometry->contentBounds(true).offsetBy(s.hoopOrigin - Point{});
    EXPECT_NEAR(content.maxX(), 1920, 1e-9);
    EXPECT_EQ(s.hoopOrigin.y, 0);
    EXPECT_EQ(s.hoopRoot->position(), s.hoopOrigin);
    EXPECT_EQ(settings.doubleValue("hoopOriginX"), 1e9);

    // A later save writes the place it was given, not where this screen draws it: a larger
    // screen shows it there again.
    SceneCommands::pickAir(s, "high");
    EXPECT_EQ(settings.doubleValue("hoopOriginX"), 1e9);
    EXPECT_EQ(settings.doubleValue("hoopOriginY"), 0);
}

TEST_F(SceneTest, SceneNarrowerThanTheHoopPinsItsLeftEdge) {
    HoopScene& s = present({150, 1080});
    const platform::Rect content = s.geometry->contentBounds(true).offsetBy(s.hoopOrigin - Point{});
    EXPECT_NEAR(content.minX(), 0, 1e-9);
}

TEST_F(SceneTest, RestoresStoredChoices) {
    struct Case {
        const char* what;
        std::map<std::string, platform::SettingValue> stored;
        bool flipped, stand;
        std::string theme, air;
    };
    const Case cases[] = {
        {"nothing", {}, false, true, "sor", "medium"},
        {"all set", {{"hoopFlipped", true}, {"showStand", false}, {"themeID", std::string("noir")},
                     {"airModeID", std::string("high")}}, true, false, "noir", "high"},
        {"stand as a string", {{"showStand", std::string("false")}}, false, true, "sor", "medium"},
        {"stand as a number", {{"showStand", 0.0}}, false, true, "sor", "medium"},
        {"unknown ids", {{"themeID", std::string("Classic")}, {"airModeID", std::string("High")}}, false, true, "sor",
         "medium"},
        {"ids of another type", {{"themeID", 3.0}, {"airModeID", true}}, false, true, "sor", "medium"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings = {};
        for (const auto& [key, value] : c.stored) settings.setValue(key, value);
        const int writes = settings.writes();
        HoopScene& s = present();
        EXPECT_EQ(s.hoopFlipped, c.flipped);
        EXPECT_EQ(s.geometry->flipped, c.flipped);
        EXPECT_EQ(s.showStand, c.stand);
        EXPECT_EQ(s.hoopBodies.size(), c.stand ? 8u : 6u);
        EXPECT_EQ(s.theme.id, c.theme);
        EXPECT_EQ(s.air.id, c.air);
        EXPECT_DOUBLE_EQ(ballBody().linearDamping(), s.air.linearDamping);
        EXPECT_DOUBLE_EQ(ballBody().angularDamping(), s.air.angularDamping);
        EXPECT_EQ(settings.writes(), writes) << "restoring writes nothing back";
    }
}

TEST_F(SceneTest, StoredOriginIsUsedOnlyWhenXIsAFiniteNumber) {
    struct Case {
        std::optional<platform::SettingValue> x, y;
        Point expected;
    };
    const Case cases[] = {
        {100.0, 50.0, {100, 50}},
        {100.0, std::nullopt, {100, 0}},  // a missing y reads as 0
        {std::nullopt, 50.0, kDefaultOrigin},
        {kNaN, 0.0, kDefaultOrigin},
        {kInf, 0.0, kDefaultOrigin},
        {-kInf, 0.0, kDefaultOrigin},
        {100.0, kNaN, kDefaultOrigin},
        {100.0, kInf, kDefaultOrigin},
        {100.0, -kInf, kDefaultOrigin},
        {std::string("100"), 0.0, kDefaultOrigin},  // not a number
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i++);
        settings = {};
        if (c.x) settings.setValue("hoopOriginX", *c.x);
        if (c.y) settings.setValue("hoopOriginY", *c.y);
        HoopScene& s = present();
        EXPECT_TRUE(s.hoopPlaced);
        EXPECT_NEAR(s.hoopOrigin.x, c.expected.x, 1e-9);
        EXPECT_NEAR(s.hoopOrigin.y, c.expected.y, 1e-9);
        EXPECT_TRUE(std::isfinite(s.ballSpawn().x));
    }
}

TEST_F(SceneTest, ChoosingTheCurrentThemeWritesNothingAndUnknownIdsFallBackToClassic) {
    HoopScene& s = present();
    SceneCommands::pickTheme(s, "gameboy");
    EXPECT_EQ(s.theme.id, "gameboy");
    EXPECT_EQ(settings.writes(), 6);
    EXPECT_EQ(settings.stringValue("themeID"), "gameboy");

    SceneCommands::pickTheme(s, "gameboy");
    EXPECT_EQ(settings.writes(), 6);

    SceneCommands::pickTheme(s, "Classic");
    EXPECT_EQ(s.theme.id, "sor");
    EXPECT_EQ(settings.stringValue("themeID"), "sor");
    EXPECT_EQ(settings.writes(), 12);
}

TEST_F(SceneTest, ThemeChangeRespawnsTheBallAndKeepsTheScore) {
    HoopScene& s = present();
    frames(10);
    s.score = 5;
    s.ball->setPosition({900, 700});
    ballBody().setVelocity({300, 200});

    SceneCommands::pickTheme(s, "vapor");
    EXPECT_EQ(s.theme.id, "vapor");
    EXPECT_EQ(ballAt(), (Point{420, 28}));
    EXPECT_EQ(ballBody().velocity(), (platform::Vector{0, 0}));
    EXPECT_EQ(s.score, 5);
    // Vaporwave's net has no pixel grid.
    EXPECT_EQ(s.net->pixel, 0);
}

TEST_F(SceneTest, AirChangeAltersDampingButNotTheBallsMotion) {
    HoopScene& s = present();
    frames(5);
    SceneCommands::pickAir(s, "medium");
    EXPECT_EQ(settings.writes(), 0);

    s.ball->setPosition({900, 700});
    ballBody().setVelocity({300, 200});
    SceneCommands::pickAir(s, "low");
    EXPECT_EQ(s.air.id, "low");
    EXPECT_DOUBLE_EQ(ballBody().linearDamping(), 0.02);
    EXPECT_DOUBLE_EQ(ballBody().angularDamping(), 0.25);
    EXPECT_EQ(ballAt(), (Point{900, 700}));
    EXPECT_EQ(ballBody().velocity(), (platform::Vector{300, 200}));
    EXPECT_EQ(settings.stringValue("airModeID"), "low");
    EXPECT_EQ(settings.writes(), 6);

    SceneCommands::pickAir(s, "nonsense");
    EXPECT_EQ(s.air.id, "medium");
}

TEST_F(SceneTest, SizeChangeRebuildsOnlyOncePresentedAndWiderThanOne) {
    auto unpresented = std::make_shared<HoopScene>(Size{1920, 1080}, HoopScene::Context::of(platform::services()));
    unpresented->setSize({1000, 600});
    EXPECT_TRUE(unpresented->children().empty());
    EXPECT_FALSE(unpresented->geometry);
    EXPECT_EQ(unpresented->ball, nullptr);

    HoopScene& s = present();
    s.score = 3;
    s.setSize({1000, 850});
    EXPECT_EQ(s.geometry->height, 442);
    EXPECT_EQ(ballAt(), (Point{220, 28}));
    EXPECT_EQ(s.score, 3);
    // The old placement, clamped into the new size.
    const platform::Rect content = s.geometry->contentBounds(true).offsetBy(s.hoopOrigin - Point{});
    EXPECT_LE(content.maxX(), 1000 + 1e-9);

    s.setSize({1, 600});
    EXPECT_EQ(s.geometry->height, 442);
}

// Presses the backboard's middle, drags by `by` and lets go.
void dragHoop(HoopScene& s, platform::Vector by) {
    const Point grip = s.geometry->backboardRect().offsetBy(s.hoopOrigin - Point{}).center();
    s.mouseDown(grip);
    ASSERT_TRUE(s.draggingHoop);
    s.mouseDragged(grip + by);
    s.mouseUp(grip + by);
}

// The hoop's picture and every one of its bodies are drawn at `origin`.
void expectHoopDrawnAt(const HoopScene& s, Point origin) {
    EXPECT_EQ(s.hoopOrigin, origin);
    EXPECT_EQ(s.hoopRoot->position(), origin);
    for (const HoopScene::HoopBody& b : s.hoopBodies)
        EXPECT_EQ(b.node->position(), (Point{origin.x + b.local.x, origin.y + b.local.y}));
}

// A monitor unplugged and plugged back, or a resolution changed for a game and back.
TEST_F(SceneTest, AScreenThatShrinksForAMomentLeavesTheHoopsPlaceAlone) {
    HoopScene& s = present();
    dragHoop(s, {1064.8 - kDefaultOrigin.x, 0});
    const Point dragged = s.hoopOrigin;
    ASSERT_NEAR(dragged.x, 1064.8, 1e-9);
    ASSERT_EQ(settings.doubleValue("hoopOriginX"), dragged.x);
    const int writes = settings.writes();

    s.setSize({400, 300});
    // Drawn on the small screen, its content's right edge on the screen's.
    const platform::Rect content = s.geometry->contentBounds(true).offsetBy(s.hoopOrigin - Point{});
    EXPECT_NEAR(content.maxX(), 400, 1e-9);
    EXPECT_NEAR(s.hoopOrigin.x, 219.9, 0.05);
    expectHoopDrawnAt(s, s.hoopOrigin);
    EXPECT_EQ(settings.writes(), writes) << "a size change writes nothing";

    s.setSize({1920, 1080});
    expectHoopDrawnAt(s, dragged);
    EXPECT_EQ(settings.writes(), writes);
    EXPECT_EQ(settings.doubleValue("hoopOriginX"), dragged.x);
    EXPECT_EQ(settings.doubleValue("hoopOriginY"), dragged.y);
}

TEST_F(SceneTest, SavesOnASmallScreenWriteThePlaceAndOnlyADragThereMovesIt) {
    HoopScene& s = present();
    dragHoop(s, {-500, 120});
    const Point dragged = s.hoopOrigin;
    ASSERT_EQ(dragged.y, 120);

    // Every command that saves, run while the screen is too small for the place.
    s.setSize({400, 300});
    ASSERT_NE(s.hoopOrigin, dragged);
    SceneCommands::pickAir(s, "high");
    SceneCommands::pickTheme(s, "noir");
    SceneCommands::toggleStand(s);
    SceneCommands::toggleStand(s);
    SceneCommands::flipHoop(s);
    // A press on the hoop that does not move it.
    const Point grip = s.geometry->backboardRect().offsetBy(s.hoopOrigin - Point{}).center();
    s.mouseDown(grip);
    ASSERT_TRUE(s.draggingHoop);
    s.mouseUp(grip);
    EXPECT_EQ(settings.doubleValue("hoopOriginX"), dragged.x);
    EXPECT_EQ(settings.doubleValue("hoopOriginY"), dragged.y);

    s.setSize({1920, 1080});
    expectHoopDrawnAt(s, dragged);
    EXPECT_TRUE(s.hoopFlipped);

    // Flipped back on the large screen: as before the first flip.
    SceneCommands::flipHoop(s);
    expectHoopDrawnAt(s, dragged);

    // Dragged on the small screen, the hoop's place is where the user left it there.
    s.setSize({400, 300});
    dragHoop(s, {-10, 0});
    const Point there = s.hoopOrigin;
    EXPECT_EQ(settings.doubleValue("hoopOriginX"), there.x);
    s.setSize({1920, 1080});
    expectHoopDrawnAt(s, there);
}

TEST_F(SceneTest, WakeClearsBothPauseFlagsAndTheFrameHistory) {
    HoopScene& s = present();
    frames(3);
    s.setPaused(true);
    view->setPaused(true);
    s.restedFor = 1;
    s.wake();
    EXPECT_FALSE(s.isPaused());
    EXPECT_FALSE(view->isPaused());
    EXPECT_EQ(s.restedFor, 0);
    EXPECT_EQ(s.lastUpdate, 0);
}

}  // namespace
}  // namespace swishy::testing
