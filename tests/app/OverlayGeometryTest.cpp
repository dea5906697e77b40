// SPDX-License-Identifier: MIT
// Where the overlay goes, how its pixels map to scene points, and which pixels take clicks
// while it lets the rest through: checked pixel by pixel against the scene's own hit test.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "main/app/OverlayGeometry.h"
#include "main/scene/HoopScene.h"
#include "platform/desktop/Services.h"
#include "platform/desktop/SettingsStore.h"
#include "platform/scene/View.h"

namespace {

using swishy::HoopScene;
using swishy::PixelRect;
using swishy::grabAreaPixels;
using swishy::overlayFrame;
using swishy::scenePointOfPixel;
using swishy::sceneWindows;

TEST(OverlayFrame, IsTheWorkAreaAndOnePixelShorterWhenThatIsTheWholeScreen) {
    struct Case {
        PixelRect screen;
        PixelRect available;
        PixelRect frame;
    };
    const Case cases[] = {
        {{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, {0, 0, 1920, 1079}},
        {{0, 0, 1920, 1080}, {0, 0, 1920, 1048}, {0, 0, 1920, 1048}},   // panel at the bottom
        {{0, 0, 1920, 1080}, {0, 32, 1920, 1048}, {0, 32, 1920, 1048}},  // panel at the top
        {{0, 0, 1920, 1080}, {48, 0, 1872, 1080}, {48, 0, 1872, 1080}},  // panel at the side: not the whole screen
        {{1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}, {1920, 0, 1280, 1023}},
        {{0, 0, 800, 600}, {}, {0, 0, 800, 599}},  // no work area known: the screen
    };
    for (const Case& c : cases) {
        const PixelRect f = overlayFrame(c.screen, c.available);
        EXPECT_EQ(f, c.frame) << c.available.x << "," << c.available.y << " " << c.available.width << "x"
                              << c.available.height;
    }
}

TEST(SceneWindows, FlipsTheUsersWindowsIntoTheFramesPointsAndLeavesOtherScreensOut) {
    // The toy on a monitor right of another, below a 32-pixel panel.
    const PixelRect frame{1920, 32, 1920, 1048};
    const std::vector<PixelRect> windows = {
        {2420, 332, 600, 400},   // mid-screen
        {100, 100, 800, 600},    // on the other monitor
        {1800, 0, 400, 300},     // across both, under the panel
        {1920, 1080, 100, 100},  // below the screen
    };
    const std::vector<platform::Rect> expected = {{500, 1080 - 732, 600, 400}, {-120, 1080 - 300, 400, 300}};
    EXPECT_EQ(sceneWindows(windows, frame), expected);
}

TEST(ScenePointOfPixel, FlipsYOnceAndDividesByTheDeviceRatio) {
    EXPECT_EQ(scenePointOfPixel(0, 0, 600, 1), (platform::Point{0, 600}));
    EXPECT_EQ(scenePointOfPixel(10, 600, 600, 1), (platform::Point{10, 0}));
    EXPECT_EQ(scenePointOfPixel(20, 1198, 600, 2), (platform::Point{10, 1}));
    EXPECT_EQ(scenePointOfPixel(3, 3, 100, 1.5), (platform::Point{2, 98}));
}

class GrabAreaTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Services s = platform::defaultServices();
        s.settings = &settings;
        previous = platform::installServices(s);
        scene = std::make_shared<HoopScene>(size, HoopScene::Context::of(platform::services()));
        view.presentScene(scene);
    }
    void TearDown() override {
        view.presentScene(nullptr);
        scene.reset();
        platform::installServices(previous);
    }

    // Every device pixel of the window: in the shape exactly when the scene would grab there.
    void expectShapeMatchesHitTest(double dpr) {
        const std::vector<PixelRect> rects = grabAreaPixels(*scene, size, dpr);
        const int w = int(size.width * dpr), h = int(size.height * dpr);
        std::vector<char> inShape(std::size_t(w) * h, 0);
        for (const PixelRect& r : rects) {
            ASSERT_FALSE(r.isEmpty());
            ASSERT_GE(r.x, 0);
            ASSERT_GE(r.y, 0);
            ASSERT_LE(r.x + r.width, w);
            ASSERT_LE(r.y + r.height, h);
            for (int y = r.y; y < r.y + r.height; ++y)
                for (int x = r.x; x < r.x + r.width; ++x) inShape[std::size_t(y) * w + x] = 1;
        }
        int mismatches = 0, grabbable = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const bool grab = scene->canGrab(scenePointOfPixel(x, y, size.height, dpr));
                grabbable += grab;
                if (grab != bool(inShape[std::size_t(y) * w + x]) && ++mismatches <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " at ratio " << dpr << ": scene grabs " << grab;
            }
        }
        EXPECT_EQ(mismatches, 0);
        EXPECT_GT(grabbable, 0);
        // Few rectangles: the disc in runs of rows, one per hoop solid.
        EXPECT_LT(rects.size(), std::size_t(80 * dpr + 8));
    }

    platform::MemorySettingsStore settings;
    platform::Services previous{};
    platform::Size size{640, 400};
    platform::View view;
    std::shared_ptr<HoopScene> scene;
};

TEST_F(GrabAreaTest, MatchesTheScenesHitTestPixelForPixel) {
    ASSERT_TRUE(scene->ball);
    ASSERT_TRUE(scene->geometry);
    for (double dpr : {1.0, 1.5, 2.0}) expectShapeMatchesHitTest(dpr);

    // The ball half off the window's corner, and the ball over the hoop.
    scene->ball->setPosition({5.3, 390.7});
    expectShapeMatchesHitTest(1);
    scene->ball->setPosition(scene->hoopRoot->position() + platform::Vector{20, 60});
    expectShapeMatchesHitTest(2);

    // A flipped hoop without its stand.
    scene->flipHoop();
    scene->toggleStand();
    ASSERT_FALSE(scene->showStand);
    expectShapeMatchesHitTest(1);
}

TEST_F(GrabAreaTest, BallDiscIsOneRunPerRowWidthAndNothingWithoutAScene) {
    scene->ball->setPosition({320, 200.5});
    std::vector<PixelRect> rects = grabAreaPixels(*scene, size, 1);
    // Rows of the disc, top to bottom, are contiguous and symmetric about the centre column.
    int rows = 0;
    for (const PixelRect& r : rects) {
        if (r.y > 160 && r.y + r.height < 240 && r.x > 250 && r.x + r.width < 400) {
            rows += r.height;
            EXPECT_EQ(r.x + r.width - 1 - 320, 320 - r.x);
        }
    }
    EXPECT_EQ(rows, 68);  // rows 166...233: |199.5 - row| <= 33.8

    auto empty = std::make_shared<HoopScene>(size, HoopScene::Context::of(platform::services()));  // never presented: not built
    EXPECT_TRUE(grabAreaPixels(*empty, size, 1).empty());
    EXPECT_TRUE(grabAreaPixels(*scene, {0, 0}, 1).empty());
}

}  // namespace
