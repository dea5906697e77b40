// SPDX-License-Identifier: MIT
// Tunnelling: a thousand random flings at up to 2600 points/s (a hundred thousand in the long mode)
// from random places, half of them aimed at the backboard, the stand or the rim, a quarter thrown
// by a fast drag and release. Every frame the ball's centre must stay out of every hoop solid,
// never cross one between two frames, never sink below the floor by more than the engine's skin
// and never pass a wall below its top end.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/reliability/Reliability.h"
#include "tests/reliability/SceneStage.h"

namespace swishy::reliability {
namespace {

// A random point on one of the hoop's solids (a rectangle or a rim end), in scene coordinates.
Point pointOnSolid(Rng& rng, const Obstacles& o) {
    const std::size_t n = o.rects.size() + o.circles.size();
    const std::size_t i = static_cast<std::size_t>(rng.index(n));
    if (i < o.rects.size()) {
        const Rect& r = o.rects[i];
        return {rng.real(r.minX(), r.maxX()), rng.real(r.minY(), r.maxY())};
    }
    return o.circles[i - o.rects.size()].first;
}

double clearanceFrom(const Obstacles& o, Point p) {
    double d = 1e9;
    for (const Rect& r : o.rects) d = std::min(d, distanceToRect(p, r));
    for (const auto& [c, radius] : o.circles) d = std::min(d, platform::distance(p, c) - radius);
    for (const auto& [a, b] : o.segments) d = std::min(d, distanceToSegment(p, a, b));
    return d;
}

TEST(Tunnelling, FastFlingsNeverPassThroughSolidsFloorOrWalls) {
    const std::uint64_t seed = seedOr(0x7e11);
    const long long flings = caseCount(1000, 100000);
    constexpr int kFramesPerFling = 240;  // 4 s: long enough for several bounces
    Rng rng(seed);
    Stage stage;
    BallWatcher watcher;
    HoopScene& s = *stage.scene();
    const double r = HoopScene::ballRadius;

    long long touchedHoop = 0, dragThrows = 0;
    double fastestLaunch = 0;
    for (long long i = 0; i < flings; ++i) {
        // Every 25 flings a new hoop: flipped or not, with or without its stand, somewhere else.
        if (i % 25 == 0) {
            if (rng.chance(0.5)) SceneCommands::flipHoop(s);
            if (rng.chance(0.3)) SceneCommands::toggleStand(s);
            const auto rects = s.solidRects();
            const Rect board = rects.back();
            const Point grab = {s.hoopOrigin.x + board.midX(), s.hoopOrigin.y + board.midY()};
            s.mouseDown(grab);
            s.mouseDragged({rng.real(0, s.size().width), rng.real(0, s.size().height)});
            s.mouseUp(s.cursor);
            stage.frame();
        }
        const Obstacles o = hoopObstacles(s);
        const Size z = s.size();

        // A start clear of everything, inside the walls.
        Point start;
        do {
            start = {rng.real(r + 2, z.width - r - 2), rng.real(r + 2, z.height)};
        } while (clearanceFrom(o, start) < r + 2);

        const bool aimed = rng.chance(0.5);
        const Point target = aimed ? pointOnSolid(rng, o) : Point{rng.real(-z.width, 2 * z.width), rng.real(-z.height, 2 * z.height)};
        const double speed = rng.chance(0.5) ? rng.real(2000, HoopScene::maxSpeed) : rng.real(300, HoopScene::maxSpeed);
        const Vector d = target - start;
        const Vector velocity = d * (speed / std::max(1e-9, d.length()));

        SceneCommands::resetBall(s);
        s.ball->setPosition(start);
        platform::PhysicsBody& body = *s.ball->physicsBody();
        watcher.restart();
        if (rng.chance(0.25)) {
            // Thrown by hand: grabbed, yanked towards the target for a few frames, let go.
            ++dragThrows;
            s.mouseDown(start);
            const int steps = static_cast<int>(rng.between(2, 6));
            for (int k = 1; k <= steps; ++k) {
                const Point cursor = start + velocity * (0.12 * k / steps);
                stage.setPointer(cursor);
                s.mouseDragged(cursor);
                stage.frame();
                const std::string f = watcher.frame(s, false, true);
                ASSERT_EQ(f, "") << "drag of fling " << i << ", seed " << seed;
            }
            s.mouseUp(s.cursor);
        } else {
            body.setVelocity(velocity);
            body.setAngularVelocity(rng.real(-20, 20));
        }
        fastestLaunch = std::max(fastestLaunch, body.velocity().length());
        ASSERT_LE(body.velocity().length(), HoopScene::maxSpeed + 1e-6);

        bool touched = false;
        for (int f = 0; f < kFramesPerFling && !stage.view().isPaused(); ++f) {
            stage.frame();
            const std::string failure = watcher.frame(s, false, true);
            ASSERT_EQ(failure, "") << "fling " << i << " (seed " << seed << ") from " << start.x << ", " << start.y
                                   << " at " << velocity.dx << ", " << velocity.dy << " points/s, frame " << f;
            touched = touched || clearanceFrom(o, s.ball->position()) < r + 3;
        }
        touchedHoop += touched;
    }
    // Most aimed flings reach the hoop; the test means little if they do not.
    EXPECT_GT(touchedHoop, flings / 4);
    const BallWatcher::Figures& f = watcher.figures;
    // Continuous collision keeps even the fastest ball at the surface: its disc never sinks
    // further into the floor or a hoop solid than the engine's skin and slop allow.
    EXPECT_LE(-f.deepestFloor, 5.0);
    EXPECT_LE(-f.deepestHoop, 5.0);
    std::printf("[ tunnelling ] %lld flings (%lld thrown by dragging), %lld touched the hoop, fastest launch %.0f points/s, "
                "fastest %.1f points per frame; deepest into the floor %.2f pt, into a hoop solid %.2f pt; "
                "respawns %lld, over a wall's top %lld\n",
                flings, dragThrows, touchedHoop, fastestLaunch, f.fastest, -f.deepestFloor, -f.deepestHoop, f.respawns,
                f.escapesOverTop);
}

// The checks above can fail: a ball moved straight through the backboard, out past a wall or
// below the floor between two frames is reported.
TEST(Tunnelling, WatcherReportsABallMovedThroughASolid) {
    Stage stage;
    HoopScene& s = *stage.scene();
    const Obstacles o = hoopObstacles(s);
    ASSERT_FALSE(o.rects.empty());
    const Rect board = o.rects.back();  // the backboard comes last
    const double r = HoopScene::ballRadius;
    const double y = board.midY();
    struct Jump {
        Point from, to;
        const char* says;
    };
    const Jump jumps[] = {
        {{board.minX() - r - 4, y}, {board.maxX() + r + 4, y}, "passed through solid rectangle"},
        {{40, 300}, {-30, 290}, "through the left wall"},
        {{s.size().width - 40, 300}, {s.size().width + 30, 290}, "through the right wall"},
        {{300, 30}, {300, -10}, "through the floor"},
    };
    for (const Jump& j : jumps) {
        BallWatcher watcher;
        s.ball->setPosition(j.from);
        EXPECT_EQ(watcher.frame(s, false, true), "");
        s.ball->setPosition(j.to);
        EXPECT_NE(watcher.frame(s, false, true).find(j.says), std::string::npos) << j.says;
    }
}

}  // namespace
}  // namespace swishy::reliability
