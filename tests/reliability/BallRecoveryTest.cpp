// SPDX-License-Identifier: MIT
// A ball whose state stops being finite is lost like one that left the screen: it respawns at
// its spawn point on the next frame, in play and after Reset Ball, and it stays a ball that can
// be grabbed and flung. Forces beyond any screen (a pointer near the limits of a double) must not
// get it there in the first place.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "tests/reliability/SceneStage.h"

namespace swishy::reliability {
namespace {

bool finiteBall(const HoopScene& scene) {
    const Point p = scene.ball->position();
    const platform::PhysicsBody& body = *scene.ball->physicsBody();
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(body.velocity().dx) &&
           std::isfinite(body.velocity().dy) && std::isfinite(body.angularVelocity());
}

TEST(BallRecovery, NonFiniteStateRespawnsTheBall) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::function<void(HoopScene&)> spoil;
    };
    const Case cases[] = {
        {"NaN position", [](HoopScene& s) { s.ball->setPosition({nan, nan}); }},
        {"NaN velocity", [](HoopScene& s) { s.ball->physicsBody()->setVelocity({nan, 3}); }},
        {"infinite velocity", [](HoopScene& s) { s.ball->physicsBody()->setVelocity({inf, -inf}); }},
        {"NaN spin", [](HoopScene& s) { s.ball->physicsBody()->setAngularVelocity(nan); }},
        {"held towards a pointer near the largest double", [](HoopScene& s) {
             s.mouseDown(s.ball->position());
             s.mouseDragged({1e308, 1e308});
         }},
        {"held, then flung from an infinite speed", [](HoopScene& s) {
             s.mouseDown(s.ball->position());
             s.ball->physicsBody()->setVelocity({inf, inf});
             s.mouseUp({100, 100});
         }},
    };
    for (const bool viaResetBall : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (viaResetBall ? ", then Reset Ball" : ", in play"));
            Stage stage;
            for (int i = 0; i < 60; ++i) stage.frame();
            HoopScene& scene = *stage.scene();
            c.spoil(scene);
            if (viaResetBall) SceneCommands::resetBall(scene);
            for (int i = 0; i < 3; ++i) stage.frame();
            scene.mouseUp(scene.ball->position());
            for (int i = 0; i < 120; ++i) {
                stage.frame();
                ASSERT_TRUE(finiteBall(scene)) << "frame " << i;
            }
            const Point p = scene.ball->position();
            EXPECT_TRUE(Rect({0, 0}, scene.size()).contains(p)) << p.x << ", " << p.y;

            // Still a ball: grabbed and carried up, it follows.
            scene.mouseDown(p);
            ASSERT_TRUE(scene.draggingBall);
            scene.mouseDragged({p.x + 200, p.y + 300});
            for (int i = 0; i < 60; ++i) stage.frame();
            EXPECT_GT(scene.ball->position().y, p.y + 150);
            scene.mouseUp(scene.ball->position());
        }
    }
}

}  // namespace
}  // namespace swishy::reliability
