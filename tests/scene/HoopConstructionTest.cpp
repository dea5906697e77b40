// SPDX-License-Identifier: MIT
// The hoop's bodies, the diagnostic line, flipping and the stand command.
#include "main/net/NetNode.h"
#include "main/scene/SceneCommands.h"
#include "tests/scene/SceneFixture.h"

namespace swishy::testing {
namespace {

using platform::PhysicsBody;
using platform::Point;
using Shape = platform::PhysicsBody::Shape;

void expectNear(Point a, Point b, double tolerance = 1e-9) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
}

TEST_F(SceneTest, HoopHasRimCirclesSolidsNetSidesAndSensorInThatOrder) {
    HoopScene& s = present();
    const HoopGeometry& g = *s.geometry;
    const double h = 520, W = 0.435 * 520;
    const double rimLine = 0.707 * h;
    ASSERT_EQ(s.hoopBodies.size(), 8u);

    struct Expected {
        Shape shape;
        double restitution;  // negative: left at the body's default
        double friction;
        std::uint32_t category, collision, contact;
    };
    const Expected expected[] = {
        {Shape::Circle, 0.52, 0.3, 2, 1, 0},    {Shape::Circle, 0.52, 0.3, 2, 1, 0},
        {Shape::Rectangle, 0.35, 0.4, 2, 1, 0}, {Shape::Rectangle, 0.35, 0.4, 2, 1, 0},
        {Shape::Rectangle, 0.58, 0.4, 2, 1, 0}, {Shape::Edge, 0.08, 0.7, 2, 1, 0},
        {Shape::Edge, 0.08, 0.7, 2, 1, 0},      {Shape::Rectangle, -1, -1, 4, 0, 1},
    };
    for (std::size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const HoopScene::HoopBody& hb = s.hoopBodies[i];
        const PhysicsBody& b = *hb.node->physicsBody();
        EXPECT_EQ(b.shape(), expected[i].shape);
        EXPECT_FALSE(b.isDynamic());
        if (expected[i].restitution >= 0) {
            EXPECT_DOUBLE_EQ(b.restitution(), expected[i].restitution);
            EXPECT_DOUBLE_EQ(b.friction(), expected[i].friction);
        }
        EXPECT_EQ(b.categoryBitMask(), expected[i].category);
        EXPECT_EQ(b.collisionBitMask(), expected[i].collision);
        EXPECT_EQ(b.contactTestBitMask(), expected[i].contact);
        EXPECT_EQ(hb.node->parent(), &s) << "body nodes live directly under the scene";
        EXPECT_EQ(hb.node->position(), (Point{s.hoopOrigin.x + hb.local.x, s.hoopOrigin.y + hb.local.y}));
    }

    // Rim circles at the rim's ends.
    EXPECT_NEAR(s.hoopBodies[0].node->physicsBody()->radius(), 0.55 * 0.022 * h, 1e-9);
    expectNear(s.hoopBodies[0].local, {0.045 * W, rimLine});
    expectNear(s.hoopBodies[1].local, {0.52 * W, rimLine});

    // Base, pole, backboard, each centred on its rectangle.
    const auto rects = g.grabRects();
    for (int i = 0; i < 3; ++i) {
        const PhysicsBody& b = *s.hoopBodies[2 + i].node->physicsBody();
        EXPECT_NEAR(b.rectSize().width, rects[i].width(), 1e-9);
        EXPECT_NEAR(b.rectSize().height, rects[i].height(), 1e-9);
        expectNear(s.hoopBodies[2 + i].local, rects[i].center());
    }

    // Net sides from the rim's ends down to the net's narrower bottom corners.
    const double span = (0.52 - 0.045) * W, taper = 0.3 * span * 0.5, drop = 0.115 * h;
    expectNear(s.hoopBodies[5].node->physicsBody()->edgeTo(), {taper, -drop});
    expectNear(s.hoopBodies[6].node->physicsBody()->edgeTo(), {-taper, -drop});
    EXPECT_EQ(s.hoopBodies[5].node->physicsBody()->edgeFrom(), (Point{0, 0}));
    expectNear(s.hoopBodies[5].local, {0.045 * W, rimLine});
    expectNear(s.hoopBodies[6].local, {0.52 * W, rimLine});

    // The sensor strip below the rim line.
    const platform::Rect sensor = g.scoreSensorRect();
    EXPECT_NEAR(s.hoopBodies[7].node->physicsBody()->rectSize().width, 0.5 * span, 1e-9);
    EXPECT_NEAR(s.hoopBodies[7].node->physicsBody()->rectSize().height, 0.012 * h, 1e-9);
    expectNear(s.hoopBodies[7].local, sensor.center());

    // Picture layers and the net under the hoop's root; the net on the theme's pixel grid.
    ASSERT_NE(s.net, nullptr);
    EXPECT_EQ(s.net->parent(), s.hoopRoot.get());
    EXPECT_EQ(s.net->zPosition(), 31);
    EXPECT_EQ(s.net->cols, 7);
    EXPECT_EQ(s.net->rows, 6);
    EXPECT_DOUBLE_EQ(s.net->pixel, 520.0 / 146);
    EXPECT_EQ(s.hoopRoot->children().size(), 3u);
}

TEST_F(SceneTest, DiagnosticLineIsLoggedForEachRebuildWhenSnapshotIsSet) {
    environment.vars["SWISHY_SNAPSHOT"] = "";  // set but empty still counts
    HoopScene& s = present();
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "hoop rebuilt: theme=sor stand=true bodies=8 solids=(160,0 64x15) (179,0 28x468) (117,358 35x150)");

    SceneCommands::toggleStand(s);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[1], "hoop rebuilt: theme=sor stand=false bodies=6 solids=(117,358 35x150)");
    EXPECT_EQ(s.hoopBodies.size(), 6u);
    EXPECT_DOUBLE_EQ(s.hoopBodies[2].node->physicsBody()->restitution(), 0.58);

    // Flipped, the backboard lies mirrored in the box: 226.2 - 117.6 - 35.97 = 72.6.
    SceneCommands::flipHoop(s);
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[2], "hoop rebuilt: theme=sor stand=false bodies=6 solids=(72,358 35x150)");

    environment.vars["SWISHY_SNAPSHOT"] = "1";
    SceneCommands::pickTheme(s, "noir");
    ASSERT_EQ(log.lines.size(), 4u);
    EXPECT_EQ(log.lines[3].rfind("hoop rebuilt: theme=noir stand=false bodies=6 solids=(", 0), 0u);
}

TEST_F(SceneTest, DiagnosticLineIsNotLoggedWithoutSnapshot) {
    HoopScene& s = present();
    SceneCommands::toggleStand(s);
    SceneCommands::flipHoop(s);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(SceneTest, FlipMirrorsTheHoopInPlaceAndTwiceRestoresIt) {
    HoopScene& s = present();
    std::vector<Point> before;
    for (const auto& b : s.hoopBodies) before.push_back(b.local);
    const Point origin = s.hoopOrigin;
    const double W = s.geometry->width();

    SceneCommands::flipHoop(s);
    EXPECT_TRUE(s.hoopFlipped);
    EXPECT_TRUE(s.geometry->flipped);
    EXPECT_EQ(s.hoopOrigin, origin);
    EXPECT_EQ(s.hoopRoot->position(), origin);
    ASSERT_EQ(s.hoopBodies.size(), 8u);
    expectNear(s.hoopBodies[0].local, {W - before[0].x, before[0].y});
    expectNear(s.hoopBodies[7].local, {W - before[7].x, before[7].y});
    EXPECT_EQ(settings.boolValue("hoopFlipped"), true);
    EXPECT_EQ(settings.writes(), 6);

    SceneCommands::flipHoop(s);
    EXPECT_FALSE(s.hoopFlipped);
    ASSERT_EQ(s.hoopBodies.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) expectNear(s.hoopBodies[i].local, before[i]);
}

TEST_F(SceneTest, StandCommandRebuildsWithoutClampingAndSavesEachTime) {
    HoopScene& s = present();
    SceneCommands::toggleStand(s);
    EXPECT_FALSE(s.showStand);
    EXPECT_EQ(settings.boolValue("showStand"), false);
    EXPECT_EQ(settings.writes(), 6);

    // Without the stand the hoop may be lowered until the net's padded bottom meets the floor.
    const Point grip = s.geometry->backboardRect().offsetBy(s.hoopOrigin - Point{}).center();
    s.mouseDown(grip);
    s.mouseDragged(grip + platform::Vector{0, -1000});
    s.mouseUp(s.cursor);
    const double lowered = s.hoopOrigin.y;
    EXPECT_NEAR(lowered, -s.geometry->contentBounds(false).minY(), 1e-9);
    EXPECT_LT(lowered, 0);

    SceneCommands::toggleStand(s);
    EXPECT_TRUE(s.showStand);
    EXPECT_EQ(s.hoopOrigin.y, lowered) << "showing the stand does not clamp";
    EXPECT_EQ(s.hoopBodies.size(), 8u);
    EXPECT_EQ(settings.boolValue("showStand"), true);
    EXPECT_EQ(settings.writes(), 18);
}

}  // namespace
}  // namespace swishy::testing
