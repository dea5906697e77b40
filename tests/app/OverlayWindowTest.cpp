// SPDX-License-Identifier: MIT
// The overlay's shaped mode on Qt's offscreen platform: the drawn pixels it learns from the
// painted frames follow the scene, and switching modes repaints everything. And frames sent
// straight to the window: what they put there adds up to the scene as a whole repaint draws it.
// (Whether the X server shows the desktop around the toy is the e2e suite's question.)
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <cmath>

#include "main/app/OverlayView.h"
#include "main/app/OverlayWindow.h"
#include "platform/render/Renderer.h"
#include "tests/app/ShellTestSupport.h"

namespace {

using swishy::SurfaceMode;

class OverlayWindowTest : public swishy::testing::ShellTest {
protected:
    // Qt's offscreen backing store is opaque: the window reads frames the scene's renderer
    // draws with alpha instead, as the X11 backing store holds them.
    swishy::AppDelegate& launchShaped() {
        swishy::AppDelegate& d = launch();
        d.window->frameSource = [this] {
            const swishy::AppDelegate& app = *delegate;
            frame = QImage(app.window->size(), QImage::Format_ARGB32_Premultiplied);
            frame.fill(Qt::transparent);
            platform::Renderer().draw(*app.scene, frame);
            return &frame;
        };
        d.view->stopFrames();  // frames come from this test's clock only
        return d;
    }

    // Whether the shaped window shows the pixel under a scene point.
    bool shows(platform::Point p) const {
        const double h = delegate->scene->size().height;
        return delegate->window->drawnShape().drawn(int(std::floor(p.x)), int(std::floor(h - p.y)));
    }
    QImage frame;

    // The posted paint runs, and with it the shape's update.
    static void settle() { QCoreApplication::processEvents(); }

    int shownRows() const {
        int rows = 0;
        const platform::DrawnShape& shape = delegate->window->drawnShape();
        for (int y = 0; y < shape.height(); ++y) rows += !shape.row(y).empty();
        return rows;
    }
};

TEST_F(OverlayWindowTest, ShapedModeLearnsTheDrawnPixelsAndFollowsTheBall) {
    swishy::AppDelegate& d = launchShaped();
    // No X server here: the window stays translucent and learns nothing.
    EXPECT_EQ(d.window->surfaceMode(), SurfaceMode::Translucent);
    EXPECT_EQ(d.window->drawnShape().height(), 0);

    d.window->setSurfaceMode(SurfaceMode::Shaped);
    settle();  // the whole window is painted again
    const platform::DrawnShape& shape = d.window->drawnShape();
    EXPECT_EQ(shape.width(), d.window->width());
    EXPECT_EQ(shape.height(), d.window->height());
    const platform::Point ball = d.scene->ball->position();
    const platform::Point board = backboardCentre();
    EXPECT_TRUE(shows(ball));
    EXPECT_TRUE(shows(board));
    EXPECT_FALSE(shows({d.scene->size().width / 2, d.scene->size().height - 3}));
    EXPECT_FALSE(shows({ball.x + 40, ball.y + 40}));
    EXPECT_LT(shownRows(), d.window->height());

    // The ball moved far away: its old place is empty, its new one drawn, the hoop unchanged.
    d.view->frame(100);  // the view's first frame: it learns where everything is
    settle();
    const platform::Point moved{60, d.scene->size().height - 60};
    d.scene->ball->setPosition(moved);
    d.view->frame(100 + 1.0 / 60);
    settle();
    EXPECT_FALSE(shows(ball));
    EXPECT_TRUE(shows(moved));
    EXPECT_TRUE(shows(board));
    EXPECT_FALSE(d.window->drawnShape().hasPending());  // the server heard all of it

    // Translucent and back: one notice, and the shape learnt again from a whole repaint.
    d.window->setSurfaceMode(SurfaceMode::Translucent);
    d.window->setSurfaceMode(SurfaceMode::Shaped);
    EXPECT_EQ(shownRows(), 0);
    settle();
    EXPECT_TRUE(shows(moved));
    EXPECT_TRUE(shows(board));
    int notices = 0;
    for (const std::string& line : log.lines) notices += line.find("no compositing manager") != std::string::npos;
    EXPECT_EQ(notices, 1);
}

TEST_F(OverlayWindowTest, ShapedModeStartsAfreshWhenTheWindowIsResized) {
    swishy::AppDelegate& d = launchShaped();
    d.window->setSurfaceMode(SurfaceMode::Shaped);
    settle();
    // What the delegate does on a change of the work area.
    const QRect frame = d.window->geometry().adjusted(0, 0, -100, -50);
    d.window->setFrame(frame);
    d.view->setGeometry(0, 0, frame.width(), frame.height());
    d.scene->setSize({double(frame.width()), double(frame.height())});
    settle();
    ASSERT_EQ(d.window->size(), frame.size());
    EXPECT_EQ(d.window->drawnShape().width(), d.window->width());
    EXPECT_EQ(d.window->drawnShape().height(), d.window->height());
    EXPECT_TRUE(shows(backboardCentre()));
}

// Frames handed past Qt land in a picture of the window; after any run of frames it must equal
// a whole drawing of the scene as it is: nothing left behind where things were, nothing missing
// where they are.
class DirectFramesTest : public swishy::testing::ShellTest {
protected:
    swishy::AppDelegate& launchDirect() {
        swishy::AppDelegate& d = launch();
        d.view->stopFrames();
        screen = wholeScene();
        d.view->putFrame = [this](const QImage& pixels, const QPoint& origin) {
            ++puts;
            if (refuse) return false;
            QPainter painter(&screen);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(origin, pixels);
            return true;
        };
        d.view->afterPaint = [this](const QRegion&) { ++qtPaints; };
        return d;
    }

    QImage wholeScene() const {
        QImage image(delegate->window->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        platform::Renderer().draw(*delegate->scene, image);
        return image;
    }

    int differingPixels() const {
        const QImage expected = wholeScene();
        int differing = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x) differing += screen.pixel(x, y) != expected.pixel(x, y);
        return differing;
    }

    QImage screen;
    int puts = 0;
    int qtPaints = 0;
    bool refuse = false;
};

TEST_F(DirectFramesTest, FramesSentPastQtAddUpToTheWholeScene) {
    swishy::AppDelegate& d = launchDirect();
    double t = 100;
    d.view->frame(t);  // the first frame learns where everything is
    QCoreApplication::processEvents();
    const int paintsBefore = qtPaints;

    // The ball thrown past the hoop and the net, frame by frame.
    d.scene->ball->setPosition(backboardCentre() + platform::Vector{-60, 40});
    d.scene->ball->physicsBody()->setVelocity({-300, 200});
    for (int i = 0; i < 90; ++i) d.view->frame(t += 1.0 / 60);
    EXPECT_GT(puts, 30);
    EXPECT_EQ(qtPaints, paintsBefore) << "frames went through Qt's repaint";
    EXPECT_EQ(differingPixels(), 0);
    EXPECT_GT(d.view->lastPaintStats().nodesSkipped, 0) << "the areas are not limited to what changed";

    // A frame the window refuses is painted through Qt instead.
    refuse = true;
    d.scene->ball->setPosition({80, 300});
    d.view->frame(t += 1.0 / 60);
    EXPECT_GT(qtPaints, paintsBefore);
}

TEST_F(DirectFramesTest, TheWindowTakesFramesOnlyWhereItCan) {
    swishy::AppDelegate& d = launch();
    QImage pixels(8, 8, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::transparent);
    // Qt's offscreen platform has no X server: Qt paints.
    EXPECT_FALSE(d.window->putFrame(pixels, {0, 0}));
    // The shaped mode reads every frame from the backing store: Qt paints there too.
    d.window->setSurfaceMode(SurfaceMode::Shaped);
    EXPECT_FALSE(d.window->putFrame(pixels, {0, 0}));
}

}  // namespace
