// SPDX-License-Identifier: MIT
// Soak: random play on the real scene, driven as the replay mode drives it, for a simulated
// stretch of time: one hour (216,000 frames) in CI, a day with SWISHY_LONG=1. Grabs,
// drags and flings, bounces from the pointer and the keys, hoop drags, flips, stand toggles,
// theme, air and size changes and idle spells, from a fixed seed. After every frame the ball's
// path is checked (finite, inside the walls or lost over a wall's top and respawned, never
// through a solid, unless a hoop dragged onto it squeezed it out); after every batch of commands the whole state (no NaN in the ball, the hoop,
// its bodies or the net; as many nodes and bodies as the same configuration had before) and the
// resident memory, which must be as flat at the end as after the first quarter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "main/model/AirMode.h"
#include "main/model/Theme.h"
#include "tests/reliability/Reliability.h"
#include "tests/reliability/SceneStage.h"

namespace swishy::reliability {
namespace {

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Everything numeric in the scene's state that a NaN could reach.
std::string nonFinite(const HoopScene& s) {
    if (!s.ball || !s.ball->physicsBody()) return "no ball";
    const platform::PhysicsBody& b = *s.ball->physicsBody();
    const Vector v = b.velocity();
    if (!finite(s.ball->position()) || !std::isfinite(v.dx) || !std::isfinite(v.dy) ||
        !std::isfinite(b.angularVelocity()) || !std::isfinite(s.ball->zRotation()) || !std::isfinite(s.ball->xScale()) ||
        !std::isfinite(s.ball->yScale()))
        return "the ball";
    if (!finite(s.hoopOrigin) || !s.hoopRoot || !finite(s.hoopRoot->position())) return "the hoop";
    for (const HoopScene::HoopBody& hb : s.hoopBodies)
        if (!finite(hb.node->position())) return "a hoop body";
    if (!s.net) return "no net";
    for (std::size_t i = 0; i < s.net->pos.size(); ++i)
        if (!finite(s.net->pos[i]) || !finite(s.net->old[i])) return "net point " + std::to_string(i);
    if (!std::isfinite(s.tetherSlack) || !std::isfinite(s.tetherStretch) || !std::isfinite(s.squash) ||
        !std::isfinite(s.restedFor) || !finite(s.cursor))
        return "the play state";
    return {};
}

// Bodies carried by nodes in the tree, to compare with the bodies the world holds.
std::size_t bodiesInTree(const platform::Node& n) {
    std::size_t count = n.physicsBody() ? 1 : 0;
    for (const auto& c : n.children()) count += bodiesInTree(*c);
    return count;
}

class RandomPlay {
public:
    RandomPlay(Stage& stage, Rng& rng, BallWatcher& watcher) : stage_(stage), rng_(rng), watcher_(watcher) {}

    // One batch of commands with the frames that follow; returns the first failure seen.
    std::string batch() {
        HoopScene& s = *stage_.scene();
        const double w = s.size().width, h = s.size().height;
        const int kind = static_cast<int>(rng_.between(0, 15));
        static const char* const names[] = {"fling", "fling", "fling", "basket", "carry", "key bounces", "key bounces",
                                            "button bounces", "hoop drag", "hoop drag", "menu command", "theme",
                                            "size", "hover", "idle", "idle"};
        action_ = names[kind];
        switch (kind) {
        case 0: case 1: case 2:
            fling(false);
            break;
        case 3:
            basket();
            break;
        case 4:
            fling(true);  // a slow carry, often against a wall or the floor
            break;
        case 5: case 6: {  // bounces from the keys and the secondary button with the pointer on the ball
            const int n = static_cast<int>(rng_.between(1, 8));
            for (int i = 0; i < n && failure_.empty(); ++i) {
                stage_.setPointer(near(s.ball->position(), HoopScene::grabRadius * 0.8));
                frames(1);
                const int which = static_cast<int>(rng_.between(0, 2));
                stage_.key(which == 2, which == 0, which == 1);
                frames(static_cast<int>(rng_.between(1, 40)));
            }
            break;
        }
        case 7: {  // bounces by button presses on (or next to) the ball
            const int n = static_cast<int>(rng_.between(1, 6));
            for (int i = 0; i < n && failure_.empty(); ++i) {
                const Point at = near(s.ball->position(), HoopScene::grabRadius * 1.2);
                if (rng_.chance(0.5)) s.rightMouseDown(at);
                else s.otherMouseDown(at);
                frames(static_cast<int>(rng_.between(2, 30)));
            }
            break;
        }
        case 8: case 9:
            hoopDrag();
            break;
        case 10: {
            const int which = static_cast<int>(rng_.between(0, 4));
            if (which == 0) SceneCommands::flipHoop(s);
            if (which == 1) SceneCommands::toggleStand(s);
            if (which == 2) SceneCommands::resetBall(s);
            if (which == 3) SceneCommands::resetScore(s);
            if (which == 4) SceneCommands::pickAir(s, rng_.chance(0.9) ? rng_.pick(airIds()) : "gusty");
            hoopChanged_ = true;
            if (which == 2) watcher_.restart();
            frames(static_cast<int>(rng_.between(1, 120)));
            break;
        }
        case 11:
            SceneCommands::pickTheme(s, rng_.chance(0.9) ? rng_.pick(themeIds()) : "sepia");
            hoopChanged_ = true;
            frames(static_cast<int>(rng_.between(1, 120)));
            break;
        case 12:
            if (rng_.chance(0.3)) {
                static const std::vector<Size> sizes = {{1920, 1080}, {1280, 720}, {2560, 1440}, {800, 600},
                                                        {1920, 1050}, {3840, 2160}, {640, 360}};
                s.setSize(rng_.pick(sizes));
            } else {
                s.setSize({std::round(rng_.real(480, 2600)), std::round(rng_.real(320, 1500))});
            }
            hoopChanged_ = true;
            frames(static_cast<int>(rng_.between(1, 120)));
            break;
        case 13: {  // hovering over the ball or the hoop without pressing
            const int n = static_cast<int>(rng_.between(5, 60));
            for (int i = 0; i < n && failure_.empty(); ++i) {
                stage_.setPointer(rng_.chance(0.5) ? near(s.ball->position(), 60) : near(s.hoopOrigin, 300));
                frames(1);
            }
            break;
        }
        default:  // idle, the pointer elsewhere: the ball settles and the view pauses
            stage_.setPointer({rng_.real(0, w), rng_.real(0, h)});
            frames(static_cast<int>(rng_.between(30, 700)));
            break;
        }
        return failure_;
    }

    // Runs n frames, checking the ball's path after each.
    void frames(int n) {
        for (int i = 0; i < n && failure_.empty() && framesRun < frameBudget; ++i) {
            stage_.frame();
            ++framesRun;
            const std::string f = watcher_.frame(*stage_.scene(), hoopChanged_, false);
            hoopChanged_ = false;
            if (!f.empty()) failure_ = f + " at frame " + std::to_string(framesRun) + ", during a " + action_;
        }
    }

    long long framesRun = 0;
    long long frameBudget = 0;

private:
    static const std::vector<std::string>& themeIds() {
        static const std::vector<std::string> ids = [] {
            std::vector<std::string> v;
            for (const Theme& t : Theme::all()) v.push_back(t.id);
            return v;
        }();
        return ids;
    }
    static const std::vector<std::string>& airIds() {
        static const std::vector<std::string> ids = [] {
            std::vector<std::string> v;
            for (const AirMode& m : AirMode::all()) v.push_back(m.id);
            return v;
        }();
        return ids;
    }

    Point near(Point p, double within) {
        const double a = rng_.real(0, 2 * M_PI), d = rng_.real(0, within);
        return {p.x + d * std::cos(a), p.y + d * std::sin(a)};
    }

    // A pointer position anywhere on the screen, or a little past its edges (over a panel).
    Point anywhere() {
        const Size z = stage_.scene()->size();
        return {rng_.real(-60, z.width + 60), rng_.real(-60, z.height + 60)};
    }

    // Grab the ball, drag it along a few waypoints and let go: fast throws or slow carries.
    void fling(bool slow) {
        HoopScene& s = *stage_.scene();
        Point cursor = near(s.ball->position(), HoopScene::grabRadius * 0.9);
        stage_.setPointer(cursor);
        frames(1);
        s.mouseDown(cursor);
        const int legs = static_cast<int>(rng_.between(1, slow ? 3 : 2));
        for (int leg = 0; leg < legs && failure_.empty(); ++leg) {
            const Point target = rng_.chance(0.15) ? Point{rng_.chance(0.5) ? -80.0 : s.size().width + 80, rng_.real(-80, 300)}
                                                   : anywhere();
            const int steps = static_cast<int>(slow ? rng_.between(20, 240) : rng_.between(2, 25));
            const Point from = cursor;
            for (int i = 1; i <= steps && failure_.empty(); ++i) {
                const double t = double(i) / steps;
                cursor = {from.x + (target.x - from.x) * t, from.y + (target.y - from.y) * t};
                stage_.setPointer(cursor);
                s.mouseDragged(cursor);
                frames(1);
            }
        }
        if (rng_.chance(0.2)) {  // a bounce while holding
            stage_.key(false, true, false);
            frames(static_cast<int>(rng_.between(1, 10)));
        }
        s.mouseUp(cursor);
        frames(static_cast<int>(rng_.between(10, 400)));
    }

    // Carry the ball above the rim, let it hang there a moment and drop it: a basket, most times.
    void basket() {
        HoopScene& s = *stage_.scene();
        if (!s.geometry || !s.hoopRoot) return;
        const HoopGeometry& g = *s.geometry;
        const Point root = s.hoopRoot->position();
        const Point above = {root.x + (g.x(g.art.rimTipX) + g.x(g.art.backboardX)) / 2 + rng_.real(-15, 15),
                             root.y + g.y(g.art.rimY) + rng_.real(90, 200)};
        Point cursor = near(s.ball->position(), HoopScene::grabRadius * 0.5);
        stage_.setPointer(cursor);
        frames(1);
        s.mouseDown(cursor);
        const Point from = cursor;
        const int steps = static_cast<int>(rng_.between(20, 60));
        for (int i = 1; i <= steps + 90 && failure_.empty(); ++i) {
            const double t = std::min(1.0, double(i) / steps);
            cursor = {from.x + (above.x - from.x) * t, from.y + (above.y - from.y) * t};
            stage_.setPointer(cursor);
            s.mouseDragged(cursor);
            frames(1);
        }
        s.mouseUp(cursor);
        frames(static_cast<int>(rng_.between(60, 300)));
    }

    // Grab the hoop by one of its solids and move it, sometimes far off the screen's edges.
    void hoopDrag() {
        HoopScene& s = *stage_.scene();
        const auto rects = s.solidRects();
        if (rects.empty()) return;
        const Rect r = rects[rng_.index(rects.size())];
        const Point grab = {s.hoopOrigin.x + rng_.real(r.minX(), r.maxX()), s.hoopOrigin.y + rng_.real(r.minY(), r.maxY())};
        if (!s.canGrabHoop(grab)) return;
        stage_.setPointer(grab);
        frames(1);
        s.mouseDown(grab);
        Point cursor = grab;
        const int legs = static_cast<int>(rng_.between(1, 3));
        for (int leg = 0; leg < legs && failure_.empty(); ++leg) {
            const Point target = rng_.chance(0.2) ? Point{rng_.real(-2000, 4000), rng_.real(-2000, 3000)} : anywhere();
            const int steps = static_cast<int>(rng_.between(3, 90));
            const Point from = cursor;
            for (int i = 1; i <= steps && failure_.empty(); ++i) {
                const double t = double(i) / steps;
                cursor = {from.x + (target.x - from.x) * t, from.y + (target.y - from.y) * t};
                stage_.setPointer(cursor);
                s.mouseDragged(cursor);
                hoopChanged_ = true;
                frames(1);
            }
        }
        s.mouseUp(cursor);
        frames(static_cast<int>(rng_.between(1, 200)));
    }

    Stage& stage_;
    Rng& rng_;
    BallWatcher& watcher_;
    std::string failure_;
    std::string action_;
    bool hoopChanged_ = false;
};

TEST(Soak, RandomPlayKeepsTheStateSoundAndTheMemoryFlat) {
    const std::uint64_t seed = seedOr(0x50a4);
    const long long budget = caseCount(216000, 24 * 216000);
    Rng rng(seed);
    Stage stage;
    BallWatcher watcher;
    RandomPlay play(stage, rng, watcher);
    play.frameBudget = budget;

    // Node and body counts by configuration: the same look must always have the same tree.
    std::map<std::tuple<std::string, bool, bool>, std::size_t> nodesByLook;
    std::vector<long long> rss;
    int maxPops = 0;
    long long batches = 0;
    const std::size_t nodesAtStart = stage.nodesWithoutPops();

    while (play.framesRun < budget) {
        const std::string failure = play.batch();
        ++batches;
        ASSERT_EQ(failure, "") << "seed " << seed << ", batch " << batches;
        const HoopScene& s = *stage.scene();
        const std::string bad = nonFinite(s);
        ASSERT_EQ(bad, "") << "not finite after batch " << batches << " (frame " << play.framesRun << "), seed " << seed;

        const std::size_t nodes = stage.nodesWithoutPops();
        const auto look = std::make_tuple(s.theme.id, s.showStand, s.hoopFlipped);
        const auto [it, fresh] = nodesByLook.emplace(look, nodes);
        ASSERT_EQ(nodes, it->second) << "node count changed for theme " << s.theme.id << " after batch " << batches
                                     << ", seed " << seed;
        ASSERT_EQ(s.physicsWorld().bodyCount(), bodiesInTree(s))
            << "the physics world holds bodies that are not in the scene, after batch " << batches << ", seed " << seed;
        maxPops = std::max(maxPops, stage.pops());
        rss.push_back(residentBytes());
    }

    // Resident memory: the last quarter's highest sample against the first quarter's.
    ASSERT_GE(rss.size(), 8u);
    const std::size_t q = rss.size() / 4;
    const long long early = *std::max_element(rss.begin(), rss.begin() + q);
    const long long late = *std::max_element(rss.end() - q, rss.end());
    constexpr long long kGrowth = 2 << 20;
    if (kResidentMemoryMeaningful) {
        EXPECT_LE(late - early, kGrowth) << "resident memory grew from " << early << " to " << late << " bytes";
    }
    // Score pops remove themselves; there are never more than a few at once.
    EXPECT_LE(maxPops, 6);

    const BallWatcher::Figures& f = watcher.figures;
    std::printf("[ soak ] frames the view ran (not paused): %lld\n", stage.view().framesRun());
    std::printf("[ soak ] %lld frames (%.0f s simulated) in %lld batches, seed %llu; score %lld; nodes %zu at start, "
                "%zu looks seen; pops at most %d\n"
                "[ soak ] respawns %lld, escapes over a wall's top %lld, pushed out by the hoop %lld, frames with the centre in a hoop solid %lld, "
                "deepest into the floor %.2f pt, into the hoop %.2f pt, fastest %.1f pt/frame\n"
                "[ soak ] resident memory %.1f MB after the first quarter, %.1f MB at the end\n",
                play.framesRun, play.framesRun / 60.0, batches, static_cast<unsigned long long>(seed), static_cast<long long>(stage.scene()->score),
                nodesAtStart, nodesByLook.size(), maxPops, f.respawns, f.escapesOverTop, f.squeezedOut, f.insideSolid, -f.deepestFloor,
                -f.deepestHoop, f.fastest, early / 1048576.0, late / 1048576.0);
}

}  // namespace
}  // namespace swishy::reliability
