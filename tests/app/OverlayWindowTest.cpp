// The overlay's shaped mode on Qt's offscreen platform: the drawn pixels it learns from the
// painted frames follow the scene, and switching modes repaints everything. (Whether the X
// server shows the desktop around the toy is the e2e suite's question.)
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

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
        const swishy::DrawnShape& shape = delegate->window->drawnShape();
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
    const swishy::DrawnShape& shape = d.window->drawnShape();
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

}  // namespace
