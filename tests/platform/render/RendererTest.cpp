// SPDX-License-Identifier: MIT
// Renders small scenes offscreen and checks pixels: background, drawing order, transforms,
// alpha and hiding, shapes, nearest-pixel sprites, labels, bounds and dirty-rectangle draws.
#include <cmath>
#include <numbers>
#include <set>

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/render/GuiApplication.h"
#include "platform/render/OffscreenRenderer.h"
#include "platform/render/Renderer.h"
#include "platform/scene/LabelNode.h"
#include "platform/scene/Scene.h"
#include "platform/scene/ShapeNode.h"
#include "platform/scene/SpriteNode.h"

namespace platform {
namespace {

constexpr QRgb kClear = 0x00000000;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kYellow = 0xFFFFFF00;
constexpr QRgb kSentinel = 0xFFFF00FF;

Color colorOf(QRgb c) { return Color::srgb(qRed(c) / 255.0, qGreen(c) / 255.0, qBlue(c) / 255.0, qAlpha(c) / 255.0); }

// The raw premultiplied pixel at image column x, image row y (y down).
QRgb raw(const QImage& image, int x, int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]; }
// The pixel covering scene point (x + 0.5, y + 0.5) of a scene drawn at scale 1 (y up).
QRgb at(const QImage& image, int x, int y) { return raw(image, x, image.height() - 1 - y); }

std::set<QRgb> coloursOf(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) colours.insert(raw(image, x, y));
    return colours;
}

std::shared_ptr<ShapeNode> box(Rect r, QRgb fill, double z = 0) {
    auto n = ShapeNode::make(Path::roundedRect(r, 0));
    n->fillColor = colorOf(fill);
    n->strokeColor = Color::clear();
    n->antialiased = false;
    n->setZPosition(z);
    return n;
}

// A texture of opaque colours given row by row, top row first.
std::shared_ptr<const Texture> texture(int w, int h, std::vector<QRgb> colours) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb c = colours[std::size_t(y * w + x)];
            std::uint8_t* p = b.pixel(x, y);
            p[0] = std::uint8_t(qRed(c));
            p[1] = std::uint8_t(qGreen(c));
            p[2] = std::uint8_t(qBlue(c));
            p[3] = std::uint8_t(qAlpha(c));
        }
    return Texture::make(std::move(b));
}

// The headless application the renderer makes for fonts lives until the process ends; deleting
// it after the last test, before static destruction, lets fontconfig release its memory, so
// leak checking stays quiet.
class GuiApplicationEnvironment : public ::testing::Environment {
public:
    void TearDown() override { delete QCoreApplication::instance(); }
};
[[maybe_unused]] const auto* const guiApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new GuiApplicationEnvironment);

class RendererTest : public ::testing::Test {
protected:
    std::shared_ptr<Scene> scene = std::make_shared<Scene>(Size{40, 40});
    OffscreenRenderer offscreen;

    QImage render(double scale = 1) {
        std::string error;
        QImage image = offscreen.render(*scene, scale, &error);
        EXPECT_FALSE(image.isNull()) << error;
        return image;
    }
};

TEST_F(RendererTest, EmptySceneIsTransparentAndBackgroundColourReplacesOldPixels) {
    QImage image = render();
    ASSERT_EQ(image.size(), QSize(40, 40));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(coloursOf(image), std::set<QRgb>{kClear});

    // Drawing onto an image with old content replaces it, also where nothing is drawn.
    image.fill(kSentinel);
    scene->backgroundColor = colorOf(kBlue);
    offscreen.renderer().draw(*scene, image);
    EXPECT_EQ(coloursOf(image), std::set<QRgb>{kBlue});

    scene->backgroundColor = Color::clear();
    offscreen.renderer().draw(*scene, image);
    EXPECT_EQ(coloursOf(image), std::set<QRgb>{kClear});
}

TEST_F(RendererTest, SceneIsYUpWithOriginBottomLeft) {
    scene->addChild(box({0, 0, 4, 2}, kRed));
    const QImage image = render();
    EXPECT_EQ(raw(image, 0, 39), kRed);  // bottom-left pixel of the image
    EXPECT_EQ(raw(image, 3, 38), kRed);
    EXPECT_EQ(raw(image, 0, 37), kClear);
    EXPECT_EQ(raw(image, 4, 39), kClear);
    EXPECT_EQ(raw(image, 0, 0), kClear);
}

TEST_F(RendererTest, DrawsByGlobalZThenTreeOrder) {
    // Columns of overlapping boxes; the colour left in each column tells which was drawn last.
    // 1: a child at global z 5 (its parent at 0, added first) beats a later sibling at z 3.
    auto parent1 = Node::make();
    parent1->addChild(box({0, 0, 6, 40}, kRed, 5));
    scene->addChild(parent1);
    scene->addChild(box({0, 0, 6, 40}, kBlue, 3));
    // 2: equal global z: the later in tree order wins.
    scene->addChild(box({10, 0, 6, 40}, kGreen, 2));
    scene->addChild(box({10, 0, 6, 40}, kYellow, 2));
    // 3: z sums up the tree: 10 + -8 = 2 is behind a sibling's 3; the parent's own 10 in front.
    auto parent3 = box({20, 30, 6, 10}, kWhite, 10);
    parent3->addChild(box({20, 0, 6, 40}, kRed, -8));
    scene->addChild(parent3);
    scene->addChild(box({20, 0, 6, 20}, kBlue, 3));
    // 4: ties go depth first: parent, its child, then the parent's later sibling.
    auto parent4 = box({30, 0, 6, 40}, kRed, 1);
    parent4->addChild(box({30, 10, 6, 30}, kGreen, 0));
    scene->addChild(parent4);
    scene->addChild(box({30, 20, 6, 20}, kBlue, 1));
    // 5: many ties (enough that an unstable sort would shuffle them): the last added of the
    // highest z wins.
    for (int i = 0; i < 60; ++i) scene->addChild(box({37, 0, 3, 40}, qRgb(i * 4, 255 - i * 4, 0), i % 3));

    const QImage image = render();
    EXPECT_EQ(at(image, 3, 20), kRed);
    EXPECT_EQ(at(image, 13, 20), kYellow);
    EXPECT_EQ(at(image, 23, 10), kBlue);   // sibling at 3 over the child at 2
    EXPECT_EQ(at(image, 23, 25), kRed);    // the child alone
    EXPECT_EQ(at(image, 23, 35), kWhite);  // parent at 10 over its child
    EXPECT_EQ(at(image, 33, 5), kRed);
    EXPECT_EQ(at(image, 33, 15), kGreen);
    EXPECT_EQ(at(image, 33, 30), kBlue);
    EXPECT_EQ(at(image, 38, 20), qRgb(59 * 4, 255 - 59 * 4, 0));
}

TEST_F(RendererTest, TransformsComposeDownTheTree) {
    // A bar along the local x axis, 10 long and 2 thick.
    auto bar = [](QRgb c) { return box({0, -1, 10, 2}, c); };

    auto rotated = Node::make();  // a quarter turn counter-clockwise: the bar points up
    rotated->setPosition({5, 5});
    rotated->setZRotation(std::numbers::pi / 2);
    rotated->addChild(bar(kRed));
    scene->addChild(rotated);

    auto scaled = Node::make();  // scaled parent, moved child: position and size both scale
    scaled->setPosition({10, 30});
    scaled->setScale(2);
    auto inner = bar(kGreen);
    inner->setPosition({2, 0});
    scaled->addChild(inner);
    scene->addChild(scaled);

    auto mirrored = bar(kBlue);  // a negative x scale points it left
    mirrored->setPosition({35, 10});
    mirrored->setXScale(-1);
    scene->addChild(mirrored);

    const QImage image = render();
    EXPECT_EQ(at(image, 4, 8), kRed);
    EXPECT_EQ(at(image, 4, 13), kRed);
    EXPECT_EQ(at(image, 8, 4), kClear);
    EXPECT_EQ(at(image, 4, 16), kClear);

    EXPECT_EQ(at(image, 14, 30), kGreen);  // from x 14 to 34, y 28 to 32
    EXPECT_EQ(at(image, 33, 28), kGreen);
    EXPECT_EQ(at(image, 13, 30), kClear);
    EXPECT_EQ(at(image, 34, 30), kClear);
    EXPECT_EQ(at(image, 20, 32), kClear);

    EXPECT_EQ(at(image, 26, 10), kBlue);  // from x 25 to 35
    EXPECT_EQ(at(image, 36, 10), kClear);
}

TEST_F(RendererTest, AlphaMultipliesAndHiddenHidesTheSubtree) {
    auto faded = Node::make();
    faded->setAlpha(0.5);
    auto half = box({0, 0, 10, 10}, kWhite);
    half->setAlpha(0.5);
    faded->addChild(half);
    scene->addChild(faded);

    auto hidden = box({20, 0, 10, 10}, kRed);
    hidden->setHidden(true);
    hidden->addChild(box({20, 20, 10, 10}, kGreen));
    scene->addChild(hidden);

    auto invisible = Node::make();
    invisible->setAlpha(0);
    invisible->addChild(box({0, 20, 10, 10}, kBlue));
    scene->addChild(invisible);

    auto translucentColour = box({30, 30, 10, 10}, kWhite);
    translucentColour->fillColor = Color::white().withAlpha(0.5);
    scene->addChild(translucentColour);

    const QImage image = render();
    EXPECT_NEAR(qAlpha(at(image, 5, 5)), 64, 1);
    EXPECT_NEAR(qAlpha(at(image, 35, 35)), 128, 1);
    EXPECT_EQ(at(image, 25, 5), kClear);
    EXPECT_EQ(at(image, 25, 25), kClear);
    EXPECT_EQ(at(image, 5, 25), kClear);
}

TEST_F(RendererTest, ShapeFillsThenStrokesAndOpenSubpathsStayOpen) {
    // A U of three sides, open at the top, filled (implicitly closed for the fill) and stroked.
    Path u;
    u.moveTo({5, 35});
    u.lineTo({5, 5});
    u.lineTo({35, 5});
    u.lineTo({35, 35});
    auto shape = ShapeNode::make(u);
    shape->fillColor = colorOf(kBlue);
    shape->strokeColor = colorOf(kRed);
    shape->lineWidth = 4;
    shape->antialiased = false;
    scene->addChild(shape);

    QImage image = render();
    EXPECT_EQ(at(image, 20, 20), kBlue);  // fill inside
    EXPECT_EQ(at(image, 5, 20), kRed);    // stroke over the fill's edge
    EXPECT_EQ(at(image, 20, 5), kRed);
    EXPECT_EQ(at(image, 20, 34), kBlue);  // the open side has fill but no stroke
    EXPECT_EQ(at(image, 20, 36), kClear);

    shape->path.closeSubpath();
    image = render();
    EXPECT_EQ(at(image, 20, 34), kRed);
    EXPECT_EQ(at(image, 20, 36), kRed);
}

TEST_F(RendererTest, CapsAndJoins) {
    struct Case {
        const char* name;
        LineCap cap;
        LineJoin join;
        QRgb pastTheEnd;    // on the centre line, 1.5 beyond the line's end
        QRgb outerCorner;   // 2.5 from the corner along both axes, outside the turn
    };
    const Case cases[] = {
        {"butt bevel", LineCap::Butt, LineJoin::Bevel, kClear, kClear},
        {"square miter", LineCap::Square, LineJoin::Miter, kRed, kRed},
        {"round round", LineCap::Round, LineJoin::Round, kRed, kClear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene->removeAllChildren();
        // An L: from (10, 20) right to the corner (20, 20), then down to (20, 10). Width 6.
        Path l;
        l.moveTo({10, 20});
        l.lineTo({20, 20});
        l.lineTo({20, 10});
        auto shape = ShapeNode::make(l);
        shape->strokeColor = colorOf(kRed);
        shape->lineWidth = 6;
        shape->lineCap = c.cap;
        shape->lineJoin = c.join;
        shape->antialiased = false;
        scene->addChild(shape);

        const QImage image = render();
        EXPECT_EQ(at(image, 8, 20), c.pastTheEnd);  // pixel centre (8.5, 20.5)
        EXPECT_EQ(at(image, 22, 22), c.outerCorner);
        EXPECT_EQ(at(image, 15, 20), kRed);
    }
}

TEST_F(RendererTest, AntialiasingIsPerNode) {
    auto circle = ShapeNode::make(Path::circle({20, 20}, 12.3));
    circle->fillColor = colorOf(kBlue);
    circle->strokeColor = colorOf(kGreen);
    circle->lineWidth = 3;
    circle->antialiased = false;
    scene->addChild(circle);
    auto line = ShapeNode::make();
    line->path.moveTo({1, 3});
    line->path.lineTo({38, 9});
    line->strokeColor = colorOf(kRed);
    line->lineWidth = 1.5;
    line->antialiased = false;
    scene->addChild(line);

    EXPECT_EQ(coloursOf(render()), (std::set<QRgb>{kClear, kBlue, kGreen, kRed}));

    circle->antialiased = true;
    const std::set<QRgb> smooth = coloursOf(render());
    EXPECT_GT(smooth.size(), 8u);  // blended edge pixels
}

TEST_F(RendererTest, SpritesAreNearestPixelBlocks) {
    // 2 x 2 texture drawn over 20 x 20 points at (20, 20): four flat 10 x 10 blocks, each block
    // (bx, by) in image order (left to right, top to bottom) showing one texture pixel.
    const std::vector<QRgb> pixels = {kRed, kGreen, kBlue, kWhite};
    struct Case {
        const char* name;
        double xScale;
        double rotation;
        int (*texel)(int bx, int by);  // texture index shown by block (bx, by)
    };
    const Case cases[] = {
        {"plain", 1, 0, [](int bx, int by) { return by * 2 + bx; }},
        {"mirrored", -1, 0, [](int bx, int by) { return by * 2 + (1 - bx); }},
        // A quarter turn counter-clockwise brings the texture's top-right pixel to the top left.
        {"rotated", 1, std::numbers::pi / 2, [](int bx, int by) { return bx * 2 + (1 - by); }},
    };
    const auto tex = texture(2, 2, pixels);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene->removeAllChildren();
        auto sprite = SpriteNode::make(tex, {20, 20});
        sprite->setPosition({20, 20});
        sprite->setXScale(c.xScale);
        sprite->setZRotation(c.rotation);
        scene->addChild(sprite);

        const QImage image = render();
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                const bool inside = x >= 10 && x < 30 && y >= 10 && y < 30;
                const QRgb expected = inside ? pixels[std::size_t(c.texel((x - 10) / 10, (y - 10) / 10))] : kClear;
                ASSERT_EQ(raw(image, x, y), expected) << "at image pixel " << x << ", " << y;
            }
    }
}

TEST_F(RendererTest, SpriteScalesWithTheDeviceAndNullTextureDrawsNothing) {
    auto sprite = SpriteNode::make(texture(2, 1, {kRed, kBlue}), {10, 4});
    sprite->setPosition({10, 10});
    scene->addChild(sprite);
    auto empty = SpriteNode::make(nullptr, {10, 10});
    empty->setPosition({30, 30});
    scene->addChild(empty);

    const QImage image = render(2);
    ASSERT_EQ(image.size(), QSize(80, 80));
    // Scene x 5..15, y 8..12 at scale 2: image x 10..30, rows 56..64; red then blue at x 20.
    EXPECT_EQ(raw(image, 10, 56), kRed);
    EXPECT_EQ(raw(image, 19, 63), kRed);
    EXPECT_EQ(raw(image, 20, 56), kBlue);
    EXPECT_EQ(raw(image, 29, 63), kBlue);
    EXPECT_EQ(raw(image, 30, 60), kClear);
    EXPECT_EQ(raw(image, 20, 55), kClear);
    EXPECT_EQ(raw(image, 20, 64), kClear);
    EXPECT_EQ(raw(image, 60, 20), kClear);  // where the empty sprite sits
}

TEST_F(RendererTest, LabelIsCentredWithItsBaselineOnThePosition) {
    auto label = LabelNode::make("HH");
    label->fontFamilies = {"Avenir Next", "Lato", "DejaVu Sans"};
    label->fontWeight = FontWeight::Black;
    label->fontSize = 20;
    label->fontColor = colorOf(kYellow);
    label->setPosition({20, 10});
    scene->addChild(label);

    const QImage image = render();
    int minX = 40, maxX = -1, minY = 40, maxY = -1;  // scene pixels with ink
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if (qAlpha(at(image, x, y)) > 128) {
                EXPECT_EQ(qBlue(at(image, x, y)), 0);  // the label's colour, nothing else
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    ASSERT_GE(maxX, 0) << "nothing drawn";
    EXPECT_NEAR((minX + maxX + 1) / 2.0, 20, 1.5);
    EXPECT_EQ(minY, 10);  // "H" sits on the baseline
    EXPECT_GE(maxY, 20);  // and rises well above it
    EXPECT_LE(maxY, 30);

    // The measured bounds hold the ink.
    const Rect bounds = drawnBounds(*label);
    EXPECT_LE(bounds.minX(), minX);
    EXPECT_GE(bounds.maxX(), maxX + 1);
    EXPECT_LE(bounds.minY(), minY);
    EXPECT_GE(bounds.maxY(), maxY + 1);
}

TEST_F(RendererTest, DrawnBoundsFollowTheTransforms) {
    auto parent = Node::make();
    parent->setPosition({100, 50});
    scene->addChild(parent);
    auto sprite = SpriteNode::make(nullptr, {10, 20});
    sprite->setPosition({5, 0});
    parent->addChild(sprite);

    struct Case {
        const char* name;
        double parentScale;
        double parentRotation;
        Rect expected;  // without the one-point margin
    };
    const Case cases[] = {
        {"plain", 1, 0, {100, 40, 10, 20}},
        {"scaled", 2, 0, {100, 30, 20, 40}},
        {"quarter turn", 1, std::numbers::pi / 2, {90, 50, 20, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        parent->setScale(c.parentScale);
        parent->setZRotation(c.parentRotation);
        const Rect b = drawnBounds(*sprite);
        const Rect e = c.expected.insetBy(-1, -1);
        EXPECT_NEAR(b.minX(), e.minX(), 1e-9);
        EXPECT_NEAR(b.minY(), e.minY(), 1e-9);
        EXPECT_NEAR(b.maxX(), e.maxX(), 1e-9);
        EXPECT_NEAR(b.maxY(), e.maxY(), 1e-9);
    }

    EXPECT_TRUE(drawnBounds(*parent).isEmpty());  // a plain node draws nothing itself
    auto hiddenChild = box({0, 0, 500, 500}, kRed);
    hiddenChild->setHidden(true);
    parent->addChild(hiddenChild);
    EXPECT_EQ(subtreeDrawnBounds(*parent), drawnBounds(*sprite));
}

TEST(DeviceRectTest, ConvertsBetweenSceneAndDeviceCoordinates) {
    const Size scene{100, 50};
    // The bottom-left scene corner is at the bottom of the device; fractions widen to pixels.
    EXPECT_EQ(toDeviceRect({0, 0, 10, 5}, scene), QRect(0, 45, 10, 5));
    EXPECT_EQ(toDeviceRect({0.5, 0.5, 9, 4}, scene), QRect(0, 45, 10, 5));
    EXPECT_EQ(toDeviceRect({10, 40, 20, 10}, scene, 2), QRect(20, 0, 40, 20));
    EXPECT_EQ(toSceneRect(QRect(20, 0, 40, 20), scene, 2), Rect(10, 40, 20, 10));
    EXPECT_EQ(toSceneRect(toDeviceRect({30, 7, 12, 9}, scene), scene), Rect(30, 7, 12, 9));
}

TEST_F(RendererTest, DirtyRectDrawTouchesOnlyTheRectAndSkipsNodesOutsideIt) {
    scene->setSize({60, 60});
    scene->addChild(box({2, 2, 10, 10}, kRed));                      // outside
    scene->addChild(box({25, 25, 10, 10}, kGreen));                  // inside
    scene->addChild(box({0, 22, 60, 4}, kBlue));                     // crosses the rect
    auto sprite = SpriteNode::make(texture(1, 1, {kWhite}), {8, 8});  // outside
    sprite->setPosition({50, 50});
    scene->addChild(sprite);
    auto label = LabelNode::make("x");  // outside
    label->setPosition({50, 5});
    label->fontSize = 8;
    scene->addChild(label);
    auto stroked = ShapeNode::make(Path::circle({30, 30}, 12));  // antialiased, crosses the rect's edges
    stroked->strokeColor = colorOf(kYellow);
    stroked->lineWidth = 2;
    scene->addChild(stroked);

    const QImage full = render();
    const Rect dirty{20, 20, 20, 20};
    QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(kSentinel);
    const RenderStats stats = offscreen.renderer().draw(*scene, image, 1, dirty);
    EXPECT_EQ(stats.nodesDrawn, 3);
    EXPECT_EQ(stats.nodesSkipped, 3);

    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            const bool inside = dirty.contains({x + 0.5, y + 0.5});
            ASSERT_EQ(at(image, x, y), inside ? at(full, x, y) : kSentinel) << "at scene pixel " << x << ", " << y;
        }
}

TEST_F(RendererTest, SpriteCacheScalesOnceIsBoundedAndForgetsDeadTextures) {
    auto tex = texture(2, 2, {kRed, kGreen, kBlue, kWhite});
    auto sprite = SpriteNode::make(tex, {20, 20});
    sprite->setPosition({20, 20});
    scene->addChild(sprite);

    Renderer& renderer = offscreen.renderer();
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    RenderStats stats = renderer.draw(*scene, image);
    EXPECT_EQ(stats.spriteCacheMisses, 1);
    stats = renderer.draw(*scene, image);
    EXPECT_EQ(stats.spriteCacheHits, 1);
    EXPECT_EQ(stats.spriteCacheMisses, 0);
    sprite->setXScale(-1);  // mirrored: another entry
    stats = renderer.draw(*scene, image);
    EXPECT_EQ(stats.spriteCacheMisses, 1);
    EXPECT_EQ(renderer.cachedSpriteCount(), 2u);

    // Many sizes: the cache stays bounded.
    for (int i = 0; i < int(Renderer::spriteCacheCapacity) + 8; ++i) {
        sprite->size = {10.0 + i % 25, 10.0 + i / 25};
        renderer.draw(*scene, image);
    }
    EXPECT_EQ(renderer.cachedSpriteCount(), Renderer::spriteCacheCapacity);

    // A texture that dies takes its entries with it, and a new texture (perhaps at the same
    // address) is drawn with its own pixels.
    sprite->size = {20, 20};
    sprite->setXScale(1);
    tex.reset();
    sprite->texture = nullptr;
    renderer.draw(*scene, image);
    EXPECT_EQ(renderer.cachedSpriteCount(), 0u);
    sprite->texture = texture(2, 2, {kYellow, kYellow, kYellow, kYellow});
    renderer.draw(*scene, image);
    EXPECT_EQ(at(image, 15, 25), kYellow);
}

// Shapes are rasterised into images of their own and blended from there, and those that look the
// same from one draw to the next keep their images; the pixels must be the ones a plain painter's
// fill and stroke give, whatever the shape, its place, the device scale or the dirty rectangle,
// and a shape that changes is rasterised afresh.
TEST_F(RendererTest, ShapesBlendedFromImagesHaveThePlainPaintersPixels) {
    scene->setSize({80, 60});
    scene->addChild(box({0, 0, 80, 60}, 0xFF203040));  // something to blend onto
    auto ring = ShapeNode::make(Path::circle({30.3, 28.7}, 17));  // antialiased, off the pixel grid
    ring->strokeColor = Color::srgb(1, 0.5, 0, 0.8);
    ring->lineWidth = 5;
    ring->fillColor = Color::srgb(0.2, 0.9, 0.4, 0.5);  // fill and stroke both translucent
    scene->addChild(ring);
    auto zigzag = ShapeNode::make();  // an open path with miter joins, rotated
    zigzag->path.moveTo({-20, 0});
    zigzag->path.lineTo({-5, 12});
    zigzag->path.lineTo({5, -12});
    zigzag->path.lineTo({20, 0});
    zigzag->strokeColor = colorOf(kYellow);
    zigzag->lineWidth = 3;
    zigzag->lineJoin = LineJoin::Miter;
    zigzag->setPosition({55.25, 35.5});
    zigzag->setZRotation(0.4);
    scene->addChild(zigzag);
    auto solid = box({60, 5, 12.5, 9.5}, kBlue);  // not antialiased
    scene->addChild(solid);
    // One-pixel, translucent segments meeting end to end, as a net's strings: Qt blends the pixels
    // where they meet twice.
    auto thin = ShapeNode::make();
    for (int i = 0; i < 11; ++i) {
        thin->path.moveTo({4.3 + 6 * i, 50.6 + (i % 2 ? 6.2 : 0)});
        thin->path.lineTo({4.3 + 6 * (i + 1), 50.6 + (i % 2 ? 0 : 6.2)});
    }
    thin->strokeColor = Color::srgb(1, 0.8, 0.9, 0.6);
    thin->lineWidth = 1;
    scene->addChild(thin);

    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const int w = int(80 * scale), h = int(60 * scale);
        auto fresh = [&](std::optional<Rect> dirty) {  // what a plain painter draws
            Renderer direct;
            direct.setDrawsShapesDirectly(true);
            QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(scale);
            image.fill(kSentinel);
            direct.draw(*scene, image, 1, dirty);
            return image;
        };
        Renderer renderer;
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        auto draw = [&](std::optional<Rect> dirty) {
            image.fill(kSentinel);
            return renderer.draw(*scene, image, 1, dirty);
        };

        RenderStats stats = draw(std::nullopt);
        EXPECT_EQ(stats.shapesRasterised, 5);
        EXPECT_EQ(stats.shapeImageHits, 0);
        EXPECT_EQ(image, fresh(std::nullopt));
        for (int round = 0; round < 2; ++round) {  // the images are made, then used as they are
            stats = draw(std::nullopt);
            EXPECT_EQ(stats.shapesRasterised, 1);  // the thin one, straight onto the target
            EXPECT_EQ(stats.shapeImageHits, 4);
            EXPECT_EQ(image, fresh(std::nullopt));
        }
        const Rect dirty{21.5, 17, 30, 25};  // cuts through the ring and the zigzag
        stats = draw(dirty);
        EXPECT_EQ(stats.shapeImageHits, 3);
        EXPECT_EQ(image, fresh(dirty));

        // Moved by a fraction of a pixel: drawn afresh (also when only part of it is drawn),
        // then from new images.
        zigzag->setPosition({55.5, 35.75});
        stats = draw(dirty);
        EXPECT_EQ(stats.shapesRasterised, 1);  // the thin one lies outside
        EXPECT_EQ(image, fresh(dirty));
        zigzag->setPosition({55.75, 35.25});
        stats = draw(std::nullopt);
        EXPECT_EQ(stats.shapesRasterised, 2);
        EXPECT_EQ(image, fresh(std::nullopt));
        stats = draw(std::nullopt);
        EXPECT_EQ(stats.shapeImageHits, 4);
        EXPECT_EQ(image, fresh(std::nullopt));
        // A new colour or a new path is a change too.
        ring->strokeColor = colorOf(kRed);
        solid->path = Path::roundedRect({60, 5, 12.5, 12}, 0);
        stats = draw(std::nullopt);
        EXPECT_EQ(stats.shapesRasterised, 3);
        EXPECT_EQ(image, fresh(std::nullopt));
        // A translucent node is always drawn directly (the painter's opacity rounds its own way).
        zigzag->setAlpha(0.5);
        draw(std::nullopt);
        stats = draw(std::nullopt);
        EXPECT_EQ(stats.shapesRasterised, 2);
        EXPECT_EQ(image, fresh(std::nullopt));
        // A shape that is gone takes its entry and images with it (a theme change makes the
        // hoop anew: the old one's images must not pile up).
        const std::size_t kept = renderer.cachedShapeCount();
        auto gone = ShapeNode::make(Path::circle({10, 10}, 4));
        gone->fillColor = colorOf(kRed);
        gone->strokeColor = Color::clear();
        scene->addChild(gone);
        draw(std::nullopt);
        draw(std::nullopt);
        EXPECT_EQ(renderer.cachedShapeCount(), kept + 1);
        gone->removeFromParent();
        gone.reset();
        draw(std::nullopt);
        EXPECT_EQ(renderer.cachedShapeCount(), kept);
        zigzag->setAlpha(1);
        ring->strokeColor = Color::srgb(1, 0.5, 0, 0.8);
        solid->path = Path::roundedRect({60, 5, 12.5, 9.5}, 0);
        zigzag->setPosition({55.25, 35.5});
    }
}

TEST_F(RendererTest, SavesPngAndReportsFailures) {
    scene->addChild(box({0, 0, 10, 10}, kRed));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("scene.png").toStdString();
    std::string error;
    ASSERT_TRUE(offscreen.savePng(*scene, path, 2, &error)) << error;
    const QImage loaded(QString::fromStdString(path));
    ASSERT_EQ(loaded.size(), QSize(80, 80));
    EXPECT_EQ(loaded.pixel(0, 79), kRed);
    EXPECT_EQ(qAlpha(loaded.pixel(79, 0)), 0);

    error.clear();
    EXPECT_FALSE(offscreen.savePng(*scene, dir.filePath("missing/dir/scene.png").toStdString(), 1, &error));
    EXPECT_NE(error.find("missing/dir/scene.png"), std::string::npos) << error;

    error.clear();
    scene->setSize({0, 10});
    EXPECT_TRUE(offscreen.render(*scene, 1, &error).isNull());
    EXPECT_FALSE(error.empty());
}

TEST(GuiApplicationTest, MakesAHeadlessApplicationOnce) {
    ASSERT_TRUE(ensureGuiApplication());
    QCoreApplication* first = QCoreApplication::instance();
    ASSERT_NE(qobject_cast<QGuiApplication*>(first), nullptr);
    ASSERT_TRUE(ensureGuiApplication());
    EXPECT_EQ(QCoreApplication::instance(), first);
}

}  // namespace
}  // namespace platform
