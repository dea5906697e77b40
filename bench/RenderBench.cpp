// SPDX-License-Identifier: MIT
// Cost of drawing a frame like the game's onto a 1920 x 1080 translucent surface: a hoop of
// three layered 225 x 520 sprites from 64 x 146 pixel-art textures, a net of 12 polyline strands
// in 5 layers, a ball of four shapes, a tether line and a "+1" label. Compares a full repaint
// with a redraw of a 100 x 100 dirty region around the ball, and shows what the pre-scaled
// sprite cache saves.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include <QImage>

#include "platform/render/GuiApplication.h"
#include "platform/render/Renderer.h"
#include "platform/scene/LabelNode.h"
#include "platform/scene/Scene.h"
#include "platform/scene/ShapeNode.h"
#include "platform/scene/SpriteNode.h"

namespace {

using namespace platform;

constexpr Size kScreen{1920, 1080};
constexpr Point kHoop{1500, 300};
constexpr Point kBall{800, 400};
constexpr double kBallRadius = 26;

// A 64 x 146 texture with transparent margins and blocky opaque parts, like the hoop's art.
std::shared_ptr<const Texture> pixelArt(std::uint8_t shade) {
    Bitmap b(64, 146);
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            const bool solid = (x / 8 + y / 12) % 3 != 0 && x > 4 && x < 60;
            std::uint8_t* p = b.pixel(x, y);
            if (!solid) continue;
            p[0] = shade;
            p[1] = std::uint8_t(shade / 2 + x);
            p[2] = std::uint8_t(y);
            p[3] = 255;
        }
    return Texture::make(std::move(b));
}

struct GameScene {
    std::shared_ptr<Scene> scene = std::make_shared<Scene>(kScreen);
    // Textures are shared by the scene's sprites and must outlive the renderer's cache entries.
    std::shared_ptr<const Texture> stand = pixelArt(90), hoop = pixelArt(160), rim = pixelArt(230);

    GameScene() {
        auto root = Node::make();
        root->setPosition(kHoop);
        scene->addChild(root);
        const std::shared_ptr<const Texture> layers[] = {stand, hoop, rim};
        for (int i = 0; i < 3; ++i) {
            auto sprite = SpriteNode::make(layers[i], {225, 520});
            sprite->setZPosition(i == 2 ? 4 : i);
            root->addChild(sprite);
        }
        // The net: 12 strands of 7 points hanging below the rim, in 5 layers between the hoop
        // and the rim.
        for (int layer = 0; layer < 5; ++layer) {
            auto net = ShapeNode::make();
            net->strokeColor = Color::grey(0.95);
            net->lineWidth = 2.5;
            net->lineCap = LineCap::Round;
            net->setZPosition(2 + layer * 0.2);
            for (int s = layer; s < 12; s += 5) {
                for (int k = 0; k < 7; ++k) {
                    const Point p{-60 + s * 11 + 4 * std::sin(k + s), 140 - k * 14.0};
                    k == 0 ? net->path.moveTo(p) : net->path.lineTo(p);
                }
            }
            root->addChild(net);
        }
        // The ball: body, two seams and an outline.
        auto ball = Node::make();
        ball->setPosition(kBall);
        ball->setZPosition(3);
        scene->addChild(ball);
        auto body = ShapeNode::make(Path::circle({0, 0}, kBallRadius));
        body->fillColor = Color::srgb(0.93, 0.45, 0.16);
        body->strokeColor = Color::clear();
        ball->addChild(body);
        for (int i = 0; i < 2; ++i) {
            Path seam;
            const double side = i == 0 ? -1 : 1;
            seam.moveTo({side * 10, -kBallRadius + 2});
            seam.curveTo({side * 22, -8}, {side * 22, 8}, {side * 10, kBallRadius - 2});
            auto shape = ShapeNode::make(seam);
            shape->strokeColor = Color::grey(0.1);
            shape->lineWidth = 1.5;
            ball->addChild(shape);
        }
        auto outline = ShapeNode::make(Path::circle({0, 0}, kBallRadius));
        outline->strokeColor = Color::grey(0.1);
        outline->lineWidth = 2;
        ball->addChild(outline);
        // The tether from the ball to the pointer.
        Path tether;
        tether.moveTo(kBall);
        tether.lineTo({kBall.x + 120, kBall.y + 90});
        auto line = ShapeNode::make(tether.dashed({6, 4}));
        line->strokeColor = Color::white().withAlpha(0.8);
        line->lineWidth = 2;
        scene->addChild(line);
        // A score pop above the rim.
        auto pop = LabelNode::make("+1");
        pop->fontFamilies = {"Avenir Next", "Lato", "DejaVu Sans"};
        pop->fontWeight = FontWeight::Black;
        pop->fontSize = 34;
        pop->setPosition({kHoop.x, kHoop.y + 300});
        pop->setZPosition(10);
        scene->addChild(pop);
    }
};

// The overlay's back buffer.
QImage surface() {
    QImage image(int(kScreen.width), int(kScreen.height), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void BM_FullFrame(benchmark::State& state) {
    ensureGuiApplication();
    GameScene game;
    Renderer renderer;
    QImage image = surface();
    renderer.draw(*game.scene, image);  // fills the sprite cache
    for (auto _ : state) {
        renderer.draw(*game.scene, image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_FullFrame)->Unit(benchmark::kMicrosecond);

// The same with the sprite cache emptied before every frame: each hoop layer is scaled anew.
void BM_FullFrameSpritesScaledEachFrame(benchmark::State& state) {
    ensureGuiApplication();
    GameScene game;
    Renderer renderer;
    QImage image = surface();
    for (auto _ : state) {
        renderer.clearSpriteCache();
        renderer.draw(*game.scene, image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_FullFrameSpritesScaledEachFrame)->Unit(benchmark::kMicrosecond);

// A moving ball's frame: only a 100 x 100 region around it is cleared and redrawn; the hoop,
// net and label are skipped without painter work.
void BM_DirtyRegion100(benchmark::State& state) {
    ensureGuiApplication();
    GameScene game;
    Renderer renderer;
    QImage image = surface();
    renderer.draw(*game.scene, image);
    const Rect dirty{kBall.x - 50, kBall.y - 50, 100, 100};
    for (auto _ : state) {
        renderer.draw(*game.scene, image, 1, dirty);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_DirtyRegion100)->Unit(benchmark::kMicrosecond);

// A 100 x 100 region where nothing is drawn: the fixed cost of a frame (walking and ordering
// the tree, testing every node's bounds, clearing the region).
void BM_DirtyRegion100Empty(benchmark::State& state) {
    ensureGuiApplication();
    GameScene game;
    Renderer renderer;
    QImage image = surface();
    renderer.draw(*game.scene, image);
    const Rect dirty{100, 900, 100, 100};
    for (auto _ : state) {
        renderer.draw(*game.scene, image, 1, dirty);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_DirtyRegion100Empty)->Unit(benchmark::kMicrosecond);

// A 100 x 100 region over the hoop: one cached sprite layer blit, clipped, plus the net.
void BM_DirtyRegion100OverHoop(benchmark::State& state) {
    ensureGuiApplication();
    GameScene game;
    Renderer renderer;
    QImage image = surface();
    renderer.draw(*game.scene, image);
    const Rect dirty{kHoop.x - 50, kHoop.y + 60, 100, 100};
    for (auto _ : state) {
        renderer.draw(*game.scene, image, 1, dirty);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_DirtyRegion100OverHoop)->Unit(benchmark::kMicrosecond);

}  // namespace
