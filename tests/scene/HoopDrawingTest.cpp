// SPDX-License-Identifier: MIT
// The hoop as the frames draw it: in every theme, with the ball falling through the net and the
// net swinging, the renderer's frames (shapes rasterised into images of their own, unchanged ones
// kept from frame to frame) have exactly the pixels a plain painter's fills and strokes give; and
// so does a frame kept from one to the next and drawn again only where the dirty tracker says
// (strokes there drawn from the pieces that reach those areas).
#include <QImage>

#include "main/model/Theme.h"
#include "main/scene/SceneCommands.h"
#include "platform/render/DirtyTracker.h"
#include "platform/render/Renderer.h"
#include "tests/scene/SceneFixture.h"

namespace swishy::testing {
namespace {

using platform::Point;

class HoopDrawingTest : public SceneTest {
protected:
    // A 1280 x 720 scene in `theme` with the ball `height` points above the rim, `across` of the
    // way from the rim's tip to the backboard, moving at `speed` across.
    HoopScene& ballAboveTheNet(const Theme& theme, double across, double height, double speed) {
        HoopScene& s = present({1280, 720});
        SceneCommands::pickTheme(s, theme.id);
        const HoopGeometry& g = *s.geometry;
        const Point root = s.hoopRoot->position();
        const double tip = g.x(g.art.rimTipX), board = g.x(g.art.backboardX);
        s.ball->setPosition({root.x + tip + (board - tip) * across, root.y + g.y(g.art.rimY) + height});
        s.ball->physicsBody()->setVelocity({speed, 0});
        return s;
    }
};

TEST_F(HoopDrawingTest, FramesHaveThePlainPaintersPixelsInEveryTheme) {
    for (const Theme& theme : Theme::all()) {
        SCOPED_TRACE(theme.id);
        HoopScene& s = ballAboveTheNet(theme, 0.5, 90, 0);

        platform::Renderer frames;  // as the presenter keeps it, frame after frame
        platform::Renderer plain;
        plain.setDrawsShapesDirectly(true);
        QImage drawn(1280, 720, QImage::Format_ARGB32_Premultiplied);
        QImage expected(1280, 720, QImage::Format_ARGB32_Premultiplied);
        int fromImages = 0, rasterised = 0;
        for (int frame = 0; frame < 40; ++frame) {
            this->frames(1);
            drawn.fill(0);
            expected.fill(0);
            const platform::RenderStats stats = frames.draw(s, drawn);
            plain.draw(s, expected);
            fromImages += stats.shapeImageHits;
            rasterised += stats.shapesRasterised;
            ASSERT_EQ(drawn, expected) << "frame " << frame;
        }
        EXPECT_GT(fromImages, 0);  // both paths were taken
        EXPECT_GT(rasterised, 0);
    }
}

TEST_F(HoopDrawingTest, DirtyAreasDrawnOnTheLastFrameGiveTheWholeFramesPixelsInEveryTheme) {
    for (const Theme& theme : Theme::all()) {
        SCOPED_TRACE(theme.id);
        // Falling through the net a little off its middle, so that the net swings unevenly.
        HoopScene& s = ballAboveTheNet(theme, 2.0 / 3, 120, 40);

        platform::Renderer frames;
        platform::DirtyTracker dirt;
        platform::Renderer plain;
        plain.setDrawsShapesDirectly(true);
        QImage kept(1280, 720, QImage::Format_ARGB32_Premultiplied);
        QImage expected(1280, 720, QImage::Format_ARGB32_Premultiplied);
        kept.fill(0);
        int partial = 0;
        for (int frame = 0; frame < 60; ++frame) {
            this->frames(1);
            for (const platform::Rect& area : dirt.update(s)) {
                frames.draw(s, kept, 1, area);
                if (area.width() < 1280 || area.height() < 720) ++partial;
            }
            expected.fill(0);
            plain.draw(s, expected);
            ASSERT_EQ(kept, expected) << "frame " << frame;
        }
        EXPECT_GT(partial, 30);  // drawn in parts, not whole
    }
}

}  // namespace
}  // namespace swishy::testing
