// SPDX-License-Identifier: MIT
// Drawing into a buffer the window system lends: exactly the asked device area, at the buffer's
// scale, cleared where nothing is drawn, nothing outside it touched.
#include <QImage>
#include <gtest/gtest.h>

#include "platform/render/FramePainter.h"
#include "platform/render/GuiApplication.h"
#include "platform/scene/Scene.h"
#include "platform/scene/ShapeNode.h"

namespace platform {
namespace {

constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kSentinel = 0xFFFF00FF;

QRgb raw(const QImage& image, int x, int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]; }

TEST(FramePainterTest, DrawIntoPaintsTheDeviceAreaAtTheBufferScaleAndNothingElse) {
    ASSERT_TRUE(ensureGuiApplication());
    auto scene = std::make_shared<Scene>(Size{40, 40});
    auto square = ShapeNode::make(Path::roundedRect({{10, 10}, {10, 10}}, 0));  // scene (10..20, 10..20), y up
    square->fillColor = Color::srgb(1, 0, 0, 1);
    square->strokeColor = Color::clear();
    square->antialiased = false;
    scene->addChild(square);

    // Cleared is all zeros in a buffer with alpha and in one without (as Qt's own fill leaves it).
    for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
        SCOPED_TRACE(format);
        // A buffer at scale 2 that holds an old frame everywhere.
        QImage buffer(80, 80, format);
        buffer.setDevicePixelRatio(2);
        buffer.fill(kSentinel);
        FramePainter painter;
        // The lower-left quarter of the surface in device pixels: scene x 0..20, y 0..20.
        const QRect area(0, 40, 40, 40);
        painter.drawInto(buffer, *scene, area);

        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x) {
                QRgb want = kSentinel;
                if (area.contains(x, y)) {
                    // The square covers device x 20..40, y (40 - 20) * 2 .. (40 - 10) * 2 = 40..60.
                    want = (x >= 20 && x < 40 && y >= 40 && y < 60) ? kRed : 0u;
                }
                ASSERT_EQ(raw(buffer, x, y), want) << x << "," << y;
            }
        EXPECT_EQ(painter.stats().nodesDrawn, 1);
    }
}

}  // namespace
}  // namespace platform
