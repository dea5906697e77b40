// SPDX-License-Identifier: MIT
// The drawn pixels of the shaped overlay: read from painted frames, kept per row, and handed to
// the server as changes only (what is gone, what is new).
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "platform/desktop/DrawnShape.h"

namespace {

using platform::PixelRect;
using platform::DrawnShape;
using Pixels = std::set<std::pair<int, int>>;
using Row = DrawnShape::Row;

QImage clearFrame(int w, int h, QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
    QImage image(w, h, format);
    image.fill(Qt::transparent);
    return image;
}

void fill(QImage& image, QRect r, QColor colour) {
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(r, colour);
}

Pixels pixelsOf(const std::vector<PixelRect>& rects) {
    Pixels out;
    for (const PixelRect& r : rects) {
        EXPECT_FALSE(r.isEmpty());
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x) EXPECT_TRUE(out.insert({x, y}).second) << "overlap at " << x << "," << y;
    }
    return out;
}

Pixels drawnPixels(const DrawnShape& shape) {
    Pixels out;
    for (int y = 0; y < shape.height(); ++y)
        for (int x = 0; x < shape.width(); ++x)
            if (shape.drawn(x, y)) out.insert({x, y});
    return out;
}

Pixels alphaPixels(const QImage& image) {
    Pixels out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) out.insert({x, y});
    return out;
}

Pixels minus(const Pixels& a, const Pixels& b) {
    Pixels out;
    for (const auto& p : a)
        if (!b.count(p)) out.insert(p);
    return out;
}

TEST(DrawnShape, ReadsEveryPixelWithAlphaAndMergesEqualRowsIntoBands) {
    QImage frame = clearFrame(40, 30);
    {
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing);  // soft edges: faint pixels count as drawn
        p.setBrush(Qt::red);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(3.3, 2.7, 15, 11));
    }
    fill(frame, QRect(25, 10, 8, 12), Qt::blue);        // a block: 12 equal rows
    frame.setPixel(39, 29, qRgba(0, 0, 0, 1));          // barely there, still drawn
    DrawnShape shape;
    shape.reset(40, 30);
    shape.read(frame, {0, 0, 40, 30});
    EXPECT_EQ(drawnPixels(shape), alphaPixels(frame));
    const std::vector<PixelRect> rects = shape.rects();
    EXPECT_EQ(pixelsOf(rects), alphaPixels(frame));
    // The block's rows below the disc are one band.
    EXPECT_NE(std::find(rects.begin(), rects.end(), PixelRect{25, 14, 8, 8}), rects.end());
}

TEST(DrawnShape, ReadingAnAreaReplacesItAndKeepsTheRest) {
    QImage frame = clearFrame(30, 10);
    fill(frame, QRect(2, 2, 6, 6), Qt::red);     // A
    fill(frame, QRect(10, 2, 15, 6), Qt::green); // B, partly inside the area read below
    DrawnShape shape;
    shape.reset(30, 10);
    shape.read(frame, {0, 0, 30, 10});

    frame.fill(Qt::transparent);
    fill(frame, QRect(10, 2, 15, 6), Qt::green);  // B as before
    fill(frame, QRect(4, 8, 2, 2), Qt::red);      // new, inside the area
    fill(frame, QRect(27, 0, 2, 2), Qt::red);     // new, outside it: not read yet
    shape.read(frame, {0, 0, 14, 10});

    Pixels expected = pixelsOf({{10, 2, 15, 6}, {4, 8, 2, 2}});
    EXPECT_EQ(drawnPixels(shape), expected);
    // Runs stay sorted, apart and joined across the area's edge (B is one run per row).
    EXPECT_EQ(shape.row(3), (Row{{10, 25}}));

    // Areas reaching past the window or the frame are clipped; an empty area reads nothing.
    shape.read(frame, {-5, -5, 100, 100});
    EXPECT_EQ(drawnPixels(shape), alphaPixels(frame));
    shape.read(clearFrame(30, 10), {3, 3, 0, 4});
    EXPECT_EQ(drawnPixels(shape), alphaPixels(frame));
}

TEST(DrawnShape, ServerLearnsOnlyWhatChanged) {
    DrawnShape shape;
    shape.reset(50, 40);
    EXPECT_FALSE(shape.hasPending());
    QImage frame = clearFrame(50, 40);
    fill(frame, QRect(5, 5, 10, 10), Qt::red);
    shape.read(frame, {0, 0, 50, 40});
    EXPECT_TRUE(shape.takeRemovals().empty());  // nothing shown yet
    EXPECT_EQ(pixelsOf(shape.takeAdditions()), pixelsOf({{5, 5, 10, 10}}));
    EXPECT_FALSE(shape.hasPending());
    EXPECT_TRUE(shape.takeAdditions().empty());

    // The square moves by (4, 3): the old place and the new one are repainted.
    const Pixels before = pixelsOf({{5, 5, 10, 10}}), after = pixelsOf({{9, 8, 10, 10}});
    frame.fill(Qt::transparent);
    fill(frame, QRect(9, 8, 10, 10), Qt::red);
    shape.read(frame, {5, 5, 14, 13});
    EXPECT_TRUE(shape.hasPending());
    // What both frames draw stays shown throughout: never removed, never re-added.
    EXPECT_EQ(pixelsOf(shape.takeRemovals()), minus(before, after));
    EXPECT_TRUE(shape.takeRemovals().empty());
    EXPECT_EQ(pixelsOf(shape.takeAdditions()), minus(after, before));
    EXPECT_FALSE(shape.hasPending());

    // Drawn, then gone again before anything was sent: the server hears nothing of it.
    fill(frame, QRect(30, 30, 3, 3), Qt::red);
    shape.read(frame, {30, 30, 3, 3});
    fill(frame, QRect(30, 30, 3, 3), Qt::transparent);
    shape.read(frame, {30, 30, 3, 3});
    EXPECT_TRUE(shape.takeRemovals().empty());
    EXPECT_TRUE(shape.takeAdditions().empty());

    // A reset forgets both sides: the next frame is added whole.
    shape.reset(50, 40);
    shape.read(frame, {0, 0, 50, 40});
    EXPECT_EQ(pixelsOf(shape.takeAdditions()), after);
}

TEST(DrawnShape, OtherFormatsAreConvertedAndOpaqueOnesAreDrawnEverywhere) {
    QImage rgba = clearFrame(12, 6, QImage::Format_RGBA8888_Premultiplied);
    fill(rgba, QRect(2, 1, 3, 4), Qt::red);
    DrawnShape shape;
    shape.reset(12, 6);
    shape.read(rgba, {1, 0, 10, 6});
    EXPECT_EQ(drawnPixels(shape), pixelsOf({{2, 1, 3, 4}}));

    QImage opaque(12, 6, QImage::Format_RGB32);
    opaque.fill(Qt::black);
    shape.read(opaque, {0, 0, 12, 6});
    EXPECT_EQ(drawnPixels(shape), pixelsOf({{0, 0, 12, 6}}));
}

TEST(DrawnShapeRuns, SubtractAndUnion) {
    struct Case {
        Row a, b, minus, plus;
    };
    const Case cases[] = {
        {{}, {}, {}, {}},
        {{{0, 10}}, {}, {{0, 10}}, {{0, 10}}},
        {{}, {{3, 4}}, {}, {{3, 4}}},
        {{{0, 10}}, {{3, 5}}, {{0, 3}, {5, 10}}, {{0, 10}}},
        {{{0, 4}, {6, 10}}, {{2, 8}}, {{0, 2}, {8, 10}}, {{0, 10}}},
        {{{0, 4}}, {{4, 8}}, {{0, 4}}, {{0, 8}}},  // touching runs join
        {{{0, 2}, {4, 6}, {8, 10}}, {{1, 9}}, {{0, 1}, {9, 10}}, {{0, 10}}},
        {{{5, 6}}, {{0, 2}, {8, 9}}, {{5, 6}}, {{0, 2}, {5, 6}, {8, 9}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::subtractRuns(c.a, c.b), c.minus);
        EXPECT_EQ(platform::unionRuns(c.a, c.b), c.plus);
    }
}

}  // namespace
