// SPDX-License-Identifier: MIT
// The presenter on a surface in memory, once for each set of capabilities a window system's
// surface has (one X11 window; a layer surface sized and paced by its compositor, with its menu
// drawn in it; separate piece windows): the frames it shows add up to the scene as a whole
// drawing of it shows it, they redraw only what changed, paced frames wait for the compositor,
// the input region is the one the surface needs, a configure refits, and the hoop's right-click
// opens the menu where the surface can show it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QMenu>

#include <string>

#include "main/app/OverlayGeometry.h"
#include "main/app/PieceLayout.h"
#include "main/app/SurfaceMenu.h"
#include "platform/physics/PhysicsBody.h"
#include "platform/render/Renderer.h"
#include "tests/app/ShellTestSupport.h"

namespace {

using platform::PointerButton;
using platform::PointerEvent;

struct Desk {
    const char* name;
    platform::SurfaceCapabilities capabilities;
    bool sizedByCompositor;
};

const Desk kDesks[] = {
    {"OneWindow", {}, false},
    {"LayerSurface",
     {.menuDrawnInSurface = true, .framesPacedByCompositor = true, .knowsScreenOrigin = false},
     true},
    {"PieceWindows", {.regionIsSeparateWindows = true}, false},
};

class PresenterTest : public swishy::testing::ShellTest, public ::testing::WithParamInterface<Desk> {
protected:
    swishy::AppDelegate& start() {
        swishy::AppDelegate& d = launch(GetParam().capabilities, GetParam().sizedByCompositor);
        if (GetParam().sizedByCompositor) {
            EXPECT_TRUE(surface->presents.empty()) << "nothing is drawn before the compositor gives a size";
            surface->configure(1000, 700);
        }
        // Frames and ticks come from this test only.
        d.presenter->stopFrames();
        d.pointerTick->stop();
        return d;
    }

    // One frame, and the compositor taking it where it paces them.
    void frame() {
        delegate->presenter->frame(t += 1.0 / 60);
        if (GetParam().capabilities.framesPacedByCompositor) surface->frameDone();
    }

    int differingPixels() const {
        QImage expected(surface->buffer.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        platform::Renderer().draw(*delegate->scene, expected);
        int differing = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x) differing += surface->buffer.pixel(x, y) != expected.pixel(x, y);
        return differing;
    }

    double t = 100;
};

TEST_P(PresenterTest, FramesAddUpToTheWholeSceneAndRedrawOnlyWhatChanged) {
    swishy::AppDelegate& d = start();
    frame();  // the first frame learns where everything is
    ASSERT_FALSE(surface->presents.empty());
    EXPECT_EQ(surface->buffer.size(), QSize(int(d.scene->size().width), int(d.scene->size().height)));

    // The ball thrown past the hoop and the net, frame by frame.
    d.scene->ball->setPosition(backboardCentre() + platform::Vector{-60, 40});
    d.scene->ball->physicsBody()->setVelocity({-300, 200});
    const std::size_t before = surface->presents.size();
    for (int i = 0; i < 90; ++i) frame();
    EXPECT_GT(surface->presents.size(), before + 30);
    EXPECT_EQ(differingPixels(), 0);
    long drawn = 0;
    for (const platform::PixelRect& a : surface->presents.back()) drawn += a.area();
    EXPECT_LT(drawn, long(d.scene->size().width * d.scene->size().height) / 4) << "the areas are not what changed";
}

TEST_P(PresenterTest, AConfigureRefitsTheSceneAndDrawsTheWholeSurface) {
    swishy::AppDelegate& d = start();
    // A compositor gives its surface a new size; a surface the program places stays on the work
    // area and is drawn again whole (an exposure).
    const std::size_t before = surface->presents.size();
    surface->configure(900, 640);
    EXPECT_EQ(surface->presents.size(), before + 1) << "the whole surface is drawn once, not twice";
    const platform::Size size =
        GetParam().sizedByCompositor ? platform::Size{900, 640} : platform::Size{double(surface->placed.width), double(surface->placed.height)};
    EXPECT_EQ(d.scene->size(), size);
    ASSERT_FALSE(surface->presents.empty());
    EXPECT_EQ(surface->presents.back(),
              (std::vector<platform::PixelRect>{{0, 0, int(size.width), int(size.height)}}));
    EXPECT_EQ(differingPixels(), 0);
}

TEST_P(PresenterTest, TheInputRegionIsWhatTheSurfaceNeeds) {
    swishy::AppDelegate& d = start();
    const swishy::HoopScene& s = *d.scene;
    const std::vector<platform::PixelRect> grab = swishy::grabAreaPixels(s, s.size(), 1);
    if (GetParam().capabilities.regionIsSeparateWindows) {
        // Windows where something is drawn or takes a click, wherever the pointer is.
        EXPECT_EQ(surface->region, swishy::overlayPieces(s, s.size()));
        pointAt(s.ball->position());
        d.tick();
        EXPECT_EQ(surface->region, swishy::overlayPieces(s, s.size()));
        return;
    }
    // The grab areas (the ball's left out while it flies away from the pointer).
    EXPECT_TRUE(surface->region == grab || surface->region == swishy::grabAreaPixels(s, s.size(), 1, swishy::GrabParts::HoopOnly));
    pointAt(s.ball->position());
    d.tick();
    EXPECT_EQ(surface->region, d.presenter->wholeSurface());
}

TEST_P(PresenterTest, PacedFramesWaitForTheCompositorAndGoTogether) {
    swishy::AppDelegate& d = start();
    d.presenter->frame(t += 1.0 / 60);
    const std::size_t shown = surface->presents.size();
    d.scene->ball->setPosition({80, 300});
    d.presenter->frame(t += 1.0 / 60);
    d.scene->ball->setPosition({300, 300});
    d.presenter->frame(t += 1.0 / 60);
    if (!GetParam().capabilities.framesPacedByCompositor) {
        EXPECT_EQ(surface->presents.size(), shown + 2);
        return;
    }
    EXPECT_EQ(surface->presents.size(), shown) << "a frame went out before the compositor took the last one";
    surface->frameDone();
    EXPECT_EQ(surface->presents.size(), shown + 1);
    EXPECT_EQ(differingPixels(), 0);
}

TEST_P(PresenterTest, TheHoopsRightClickOpensTheMenuWhereTheSurfaceCanShowItAndBouncesNothing) {
    swishy::AppDelegate& d = start();
    const platform::Vector before = d.scene->ball->physicsBody()->velocity();
    press(backboardCentre(), PointerButton::Right);
    d.tick();
    const bool inSurface = GetParam().capabilities.menuDrawnInSurface;
    ASSERT_EQ(d.surfaceMenu != nullptr, inSurface);
    if (inSurface) {
        EXPECT_TRUE(d.surfaceMenu->isOpen());
        EXPECT_FALSE(d.menu->isVisible());
        // The surface takes every click while its menu is open.
        EXPECT_EQ(surface->region, d.presenter->wholeSurface());
        d.surfaceMenu->close();
    } else {
        EXPECT_TRUE(d.menu->isVisible());
        d.menu->hide();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(d.scene->ball->physicsBody()->velocity(), before);
}

TEST_P(PresenterTest, TheScreenSubmenuIsReachableFromTheHoopsMenuDrawnInTheSurface) {
    if (!GetParam().capabilities.menuDrawnInSurface) GTEST_SKIP() << "Qt's own popup opens submenus itself";
    swishy::AppDelegate& d = start();
    const platform::PixelRect whole{0, 0, int(d.scene->size().width), int(d.scene->size().height)};
    surface->setMonitors({{"LEFT", "", whole, whole, true}, {"RIGHT", "", whole, whole, false}});
    press(backboardCentre(), PointerButton::Right);
    d.tick();
    ASSERT_TRUE(d.surfaceMenu && d.surfaceMenu->isOpen());
    // Released on Screen: its items take the menu's place, still open.
    auto releaseOn = [&](QAction* item) {
        const QRect r = d.surfaceMenu->itemGeometry(item);
        ASSERT_FALSE(r.isEmpty()) << item->text().toStdString();
        surface->send({.kind = PointerEvent::Kind::Motion, .x = r.center().x() + 0.5, .y = r.center().y() + 0.5});
        surface->send({.kind = PointerEvent::Kind::Release, .x = r.center().x() + 0.5, .y = r.center().y() + 0.5,
                       .button = PointerButton::Right});
    };
    releaseOn(d.screenMenu->menuAction());
    EXPECT_TRUE(d.surfaceMenu->isOpen());
    releaseOn(d.screenMenu->actions()[1]);
    QCoreApplication::processEvents();  // the item is triggered once the event is done with
    EXPECT_FALSE(d.surfaceMenu->isOpen());
    EXPECT_EQ(surface->monitor, "RIGHT");
}

TEST_P(PresenterTest, ARightPressOnTheBallBouncesItOnceFromTheTick) {
    swishy::AppDelegate& d = start();
    const platform::Point ball = d.scene->ball->position();
    pointAt(ball);
    d.tick();
    // Pressed and released between two ticks: the press alone does not bounce, the tick does.
    press(ball, PointerButton::Right);
    release(ball, PointerButton::Right);
    EXPECT_EQ(d.scene->squash, 0);
    d.tick();
    EXPECT_EQ(d.scene->squash, 1);
    EXPECT_LT(d.scene->ball->physicsBody()->velocity().dy, -1000);
}

// Where the compositor paces frames, its word that it took one runs the next at once only on a
// monitor of about 60 Hz: on a faster one, or one whose rate is not known, the frames stay on
// the 60 Hz timer (on a 120 Hz monitor they would come every 8 or 17 ms). The running frame then
// comes from the timer alone; the test never runs the event loop, so none comes at all.
class FrameDoneTest : public swishy::testing::ShellTest {};

TEST_F(FrameDoneTest, OnAFastOrUnknownMonitorTheFramesStayOnTheTimer) {
    for (const double hz : {0.0, 75.0, 120.0, 144.0}) {
        swishy::AppDelegate& d = launch(kDesks[1].capabilities, kDesks[1].sizedByCompositor);
        surface->configure(1000, 700);
        d.pointerTick->stop();
        ASSERT_TRUE(d.presenter->framesRunning());
        surface->refresh = hz;
        const long long frames = d.presenter->framesRun();
        surface->frameDone();
        EXPECT_EQ(d.presenter->framesRun(), frames) << hz << " Hz";
    }
}

// A surface whose connection carries only what may wait for the frame (the X11 overlay's pointer
// events): while frames run it is read at each frame's start and only there; between frames, as
// soon as something arrives.
class WaitingEventsTest : public swishy::testing::ShellTest {
protected:
    void arrive(PointerEvent::Kind kind, platform::Point p) {
        surface->arrive({.kind = kind, .x = p.x, .y = delegate->scene->size().height - p.y});
    }
    // Runs the event loop once; true when the connection was read only by frames meanwhile (the
    // frame clock's own timer may run one).
    bool onlyFramesRead() {
        const int dispatches = surface->dispatches;
        const long long frames = delegate->presenter->framesRun();
        QCoreApplication::processEvents();
        return surface->dispatches - dispatches == delegate->presenter->framesRun() - frames;
    }
    double t = 100;
};

TEST_F(WaitingEventsTest, WhileFramesRunTheConnectionIsReadAtEachFrameAndBetweenThemAtOnce) {
    swishy::AppDelegate& d = launch({.eventsWaitForFrames = true});
    d.pointerTick->stop();
    ASSERT_GE(surface->fd(), 0);
    ASSERT_TRUE(d.presenter->framesRunning());
    const platform::Point ball = d.scene->ball->position();

    arrive(PointerEvent::Kind::Press, ball);
    EXPECT_TRUE(onlyFramesRead());
    d.presenter->frame(t += 1.0 / 60);
    EXPECT_TRUE(d.scene->draggingBall) << "the frame read the press before its update";
    const platform::Point to{ball.x + 40, ball.y + 30};
    arrive(PointerEvent::Kind::Motion, to);
    EXPECT_TRUE(onlyFramesRead());
    for (int i = 0; i < 30; ++i) d.presenter->frame(t += 1.0 / 60);
    EXPECT_LT(platform::distance(d.scene->ball->position(), to), platform::distance(ball, to) / 2)
        << "the held ball went where the motion read at a frame put the pointer";

    // Between frames nothing else reads it: what arrives is handled at once.
    d.presenter->stopFrames();
    arrive(PointerEvent::Kind::Release, to);
    const int dispatches = surface->dispatches;
    QCoreApplication::processEvents();
    EXPECT_EQ(surface->dispatches, dispatches + 1);
    EXPECT_FALSE(d.scene->draggingBall);

    // Frames again: waiting again.
    d.presenter->startFrames();
    arrive(PointerEvent::Kind::Press, d.scene->ball->position());
    EXPECT_TRUE(onlyFramesRead());
}

INSTANTIATE_TEST_SUITE_P(EveryDesktop, PresenterTest, ::testing::ValuesIn(kDesks),
                         [](const ::testing::TestParamInfo<Desk>& info) { return std::string(info.param.name); });

}  // namespace
