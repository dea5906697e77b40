// SPDX-License-Identifier: MIT
// The drawing recipes: the ball, the hoop's back and front stacks (procedural and textured,
// unflipped and flipped), the texture loader with its fallbacks, and the score pop's timeline.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <vector>
#include <string>

#include "main/art/Art.h"
#include "main/model/Theme.h"
#include "platform/desktop/Services.h"
#include "platform/scene/LabelNode.h"
#include "platform/scene/ShapeNode.h"
#include "platform/scene/SpriteNode.h"

namespace swishy {
namespace {

using platform::Bitmap;
using platform::Color;
using platform::LineCap;
using platform::Node;
using platform::Path;
using platform::Point;
using platform::Rect;
using platform::ShapeNode;
using platform::SpriteNode;
using platform::Texture;

constexpr double kTol = 1e-9;

std::shared_ptr<ShapeNode> shapeAt(const std::shared_ptr<Node>& parent, std::size_t i) {
    EXPECT_LT(i, parent->children().size());
    if (i >= parent->children().size()) return nullptr;
    return std::dynamic_pointer_cast<ShapeNode>(parent->children()[i]);
}

void expectColor(const Color& actual, const Color& expected, const char* what) {
    EXPECT_NEAR(actual.r, expected.r, kTol) << what;
    EXPECT_NEAR(actual.g, expected.g, kTol) << what;
    EXPECT_NEAR(actual.b, expected.b, kTol) << what;
    EXPECT_NEAR(actual.a, expected.a, kTol) << what;
}

// The two paths hold the same elements at the same points, within a rounding tolerance.
void expectPathNear(const Path& actual, const Path& expected, const char* what) {
    ASSERT_EQ(actual.elements().size(), expected.elements().size()) << what;
    for (std::size_t i = 0; i < actual.elements().size(); ++i) {
        const auto& a = actual.elements()[i];
        const auto& e = expected.elements()[i];
        ASSERT_EQ(a.kind, e.kind) << what << " element " << i;
        if (a.kind == Path::Kind::Close) continue;
        EXPECT_NEAR(a.p.x, e.p.x, kTol) << what << " element " << i;
        EXPECT_NEAR(a.p.y, e.p.y, kTol) << what << " element " << i;
        if (a.kind == Path::Kind::Cubic) {
            EXPECT_NEAR(a.c1.x, e.c1.x, kTol) << what << " element " << i;
            EXPECT_NEAR(a.c1.y, e.c1.y, kTol) << what << " element " << i;
            EXPECT_NEAR(a.c2.x, e.c2.x, kTol) << what << " element " << i;
            EXPECT_NEAR(a.c2.y, e.c2.y, kTol) << what << " element " << i;
        }
    }
}

// A rounded rectangle shape over exactly `rect` with corner radius `radius`.
void expectBox(const std::shared_ptr<ShapeNode>& shape, const Rect& rect, double radius, const char* what) {
    ASSERT_TRUE(shape) << what;
    expectPathNear(shape->path, Path::roundedRect(rect, radius), what);
}

std::shared_ptr<const Texture> someTexture(int w = 4, int h = 4) { return Texture::make(Bitmap(w, h)); }

HoopGeometry hoop(double height, bool flipped) {
    return HoopGeometry{.art = Theme::builtInArt(), .height = height, .origin = {0, 0}, .flipped = flipped};
}

// ---------------------------------------------------------------------------------------------
// Ball

TEST(ArtBall, WithTextureIsOneSpriteOfTheBallsDiameter) {
    const auto texture = someTexture(15, 15);
    const auto ball = Art::ball(26, texture);
    EXPECT_EQ(ball->zPosition(), 20);
    ASSERT_EQ(ball->children().size(), 1u);
    const auto sprite = std::dynamic_pointer_cast<SpriteNode>(ball->children()[0]);
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->texture, texture);
    EXPECT_EQ(sprite->size, (platform::Size{52, 52}));
    EXPECT_EQ(sprite->position(), (Point{0, 0}));
}

TEST(ArtBall, WithoutTextureIsDiscSeamsHighlightAndRing) {
    const auto ball = Art::ball(26, nullptr);
    EXPECT_EQ(ball->zPosition(), 20);
    ASSERT_EQ(ball->children().size(), 4u);

    const auto disc = shapeAt(ball, 0);
    ASSERT_TRUE(disc);
    expectPathNear(disc->path, Path::circle({0, 0}, 26), "disc");
    expectColor(disc->fillColor, Art::leather, "disc fill");
    expectColor(disc->strokeColor, Art::seam, "disc stroke");
    EXPECT_NEAR(disc->lineWidth, 1.82, kTol);

    const auto seams = shapeAt(ball, 1);
    ASSERT_TRUE(seams);
    EXPECT_NEAR(seams->lineWidth, 1.56, kTol);
    EXPECT_EQ(seams->lineCap, LineCap::Round);
    EXPECT_EQ(seams->fillColor.a, 0);
    expectColor(seams->strokeColor, Art::seam, "seam stroke");
    const auto& e = seams->path.elements();
    ASSERT_EQ(e.size(), 8u);
    EXPECT_EQ(e[0].kind, Path::Kind::Move);
    EXPECT_EQ(e[0].p, (Point{0, -26}));
    EXPECT_EQ(e[1].p, (Point{0, 26}));
    EXPECT_EQ(e[2].p, (Point{-26, 0}));
    EXPECT_EQ(e[3].p, (Point{26, 0}));
    for (std::size_t i : {4u, 6u}) {
        EXPECT_EQ(e[i].kind, Path::Kind::Move);
        EXPECT_EQ(e[i].p, (Point{0, 26}));
        EXPECT_EQ(e[i + 1].kind, Path::Kind::Cubic);
        EXPECT_EQ(e[i + 1].p, (Point{0, -26}));
    }
    // The curves bulge to either side, inside the disc.
    EXPECT_NEAR(e[5].c1.x, 32.5, kTol);
    EXPECT_NEAR(e[5].c2.y, -11.7, kTol);
    EXPECT_NEAR(e[7].c1.x, -32.5, kTol);
    EXPECT_NEAR(e[7].c1.y, 11.7, kTol);

    const auto highlight = shapeAt(ball, 2);
    ASSERT_TRUE(highlight);
    expectPathNear(highlight->path, Path::circle({0, 0}, 8.84), "highlight");
    EXPECT_NEAR(highlight->position().x, -8.84, kTol);
    EXPECT_NEAR(highlight->position().y, 9.36, kTol);
    expectColor(highlight->fillColor, Color::srgb(1, 1, 1, 0.16), "highlight fill");
    EXPECT_EQ(highlight->strokeColor.a, 0);

    const auto ring = shapeAt(ball, 3);
    ASSERT_TRUE(ring);
    expectPathNear(ring->path, Path::circle({0, 0}, 26), "ring");
    EXPECT_EQ(ring->fillColor.a, 0);
    expectColor(ring->strokeColor, Art::seam, "ring stroke");
    EXPECT_NEAR(ring->lineWidth, 1.82, kTol);

    for (std::size_t i : {0u, 1u, 3u}) EXPECT_EQ(ball->children()[i]->position(), (Point{0, 0}));
}

// ---------------------------------------------------------------------------------------------
// Hoop stacks, procedural: H = 400, W = 174.

TEST(ArtHoop, ProceduralBackStackIsTheGrabRectanglesWithThePolesShine) {
    // What is drawn is what the ball collides with, flipped or not: the shapes are the
    // geometry's own rectangles, with the shine along the pole's left part on either side.
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped ? "flipped" : "unflipped");
        const HoopGeometry g = hoop(400, flipped);
        const auto rects = g.grabRects();
        const auto stack = Art::hoopLayers(g, nullptr, nullptr, true);
        EXPECT_EQ(stack->zPosition(), 10);
        ASSERT_EQ(stack->children().size(), 4u);

        const auto base = shapeAt(stack, 0);
        expectBox(base, rects[0], 0.35 * 12, "base");
        expectColor(base->fillColor, Art::baseDark, "base fill");
        expectColor(base->strokeColor, Art::steelHi, "base stroke");
        EXPECT_EQ(base->lineWidth, 1.5);

        const Rect pole = rects[1];
        expectBox(shapeAt(stack, 1), pole, 0.3 * 21.75, "pole");
        expectColor(shapeAt(stack, 1)->fillColor, Art::steel, "pole fill");
        EXPECT_EQ(shapeAt(stack, 1)->strokeColor.a, 0);

        const auto shine = shapeAt(stack, 2);
        expectBox(shine, {pole.minX() + 0.18 * 21.75, 14.4, 0.22 * 21.75, 0.92 * 360}, 0.5 * 0.22 * 21.75,
                  "pole highlight");
        expectColor(shine->fillColor, Art::steelHi, "pole highlight fill");
        EXPECT_EQ(shine->strokeColor.a, 0);

        const auto board = shapeAt(stack, 3);
        expectBox(board, rects[2], 0.159 * 174 / 4, "backboard");
        expectColor(board->fillColor, Art::board, "backboard fill");
        expectColor(board->strokeColor, Art::boardEdge, "backboard stroke");
        EXPECT_EQ(board->lineWidth, 2.5);
    }
}

TEST(ArtHoop, ProceduralBackStackWithoutStandIsTheBackboardAlone) {
    const HoopGeometry g = hoop(400, false);
    const auto stack = Art::hoopLayers(g, nullptr, nullptr, false);
    ASSERT_EQ(stack->children().size(), 1u);
    expectBox(shapeAt(stack, 0), g.backboardRect(), 0.159 * 174 / 4, "backboard");
}

struct RimLine {
    Point from, to;
    Color color;
    double width;
};

void expectRimLines(const std::shared_ptr<Node>& front, const RimLine (&lines)[3]) {
    EXPECT_EQ(front->zPosition(), 30);
    ASSERT_EQ(front->children().size(), 3u);
    const char* names[] = {"outline", "rim", "highlight"};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto line = shapeAt(front, i);
        ASSERT_TRUE(line) << names[i];
        Path expected;
        expected.moveTo(lines[i].from);
        expected.lineTo(lines[i].to);
        expectPathNear(line->path, expected, names[i]);
        expectColor(line->strokeColor, lines[i].color, names[i]);
        EXPECT_EQ(line->fillColor.a, 0) << names[i];
        EXPECT_NEAR(line->lineWidth, lines[i].width, kTol) << names[i];
        EXPECT_EQ(line->lineCap, LineCap::Round) << names[i];
    }
}

TEST(ArtHoop, ProceduralRimIsOutlineRimAndHighlightLinesFromTipToBack) {
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped ? "flipped" : "unflipped");
        const HoopGeometry g = hoop(400, flipped);
        const Point tip = g.rimTip(), back = g.rimBack();
        const double t = 8.8;
        const RimLine lines[3] = {{tip, back, Art::outline, 11.8},
                                  {tip, back, Art::orange, t},
                                  {{tip.x, tip.y + 0.22 * t}, {back.x, back.y + 0.22 * t}, Art::orangeHi, 0.32 * t}};
        expectRimLines(Art::hoopFront(g, nullptr), lines);
    }
}

TEST(ArtHoop, TextureLayerIsCentredOnTheArtBoxWhereverItsOrigin) {
    HoopGeometry g = hoop(400, true);
    g.origin = {10, 20};
    const auto sprite = Art::layer(someTexture(), g);
    EXPECT_NEAR(sprite->position().x, 10 + 87, kTol);
    EXPECT_NEAR(sprite->position().y, 20 + 200, kTol);
}

// ---------------------------------------------------------------------------------------------
// Hoop stacks, textured

TEST(ArtHoop, TextureLayerCoversTheArtBoxAndMirrorsByItsXScale) {
    const auto texture = someTexture(64, 146);
    for (bool flipped : {false, true}) {
        const auto node = Art::layer(texture, hoop(400, flipped));
        const auto sprite = std::dynamic_pointer_cast<SpriteNode>(node);
        ASSERT_TRUE(sprite);
        EXPECT_EQ(sprite->texture, texture);
        EXPECT_NEAR(sprite->size.width, 174, kTol);
        EXPECT_NEAR(sprite->size.height, 400, kTol);
        EXPECT_NEAR(sprite->position().x, 87, kTol);
        EXPECT_NEAR(sprite->position().y, 200, kTol);
        EXPECT_EQ(sprite->xScale(), flipped ? -1 : 1);
        EXPECT_EQ(sprite->yScale(), 1);
        EXPECT_EQ(sprite->zPosition(), 0);
    }
}

TEST(ArtHoop, TexturedStacksPutTheStandUnderTheHeadAndTheRimInFront) {
    const auto head = someTexture(), stand = someTexture(), rim = someTexture();
    const HoopGeometry g = hoop(400, false);
    const auto spriteTexture = [](const std::shared_ptr<Node>& n) {
        const auto s = std::dynamic_pointer_cast<SpriteNode>(n);
        return s ? s->texture : nullptr;
    };

    const auto both = Art::hoopLayers(g, head, stand, true);
    EXPECT_EQ(both->zPosition(), 10);
    ASSERT_EQ(both->children().size(), 2u);
    EXPECT_EQ(spriteTexture(both->children()[0]), stand);
    EXPECT_EQ(spriteTexture(both->children()[1]), head);

    const auto hidden = Art::hoopLayers(g, head, stand, false);
    ASSERT_EQ(hidden->children().size(), 1u);
    EXPECT_EQ(spriteTexture(hidden->children()[0]), head);

    const auto front = Art::hoopFront(g, rim);
    EXPECT_EQ(front->zPosition(), 30);
    ASSERT_EQ(front->children().size(), 1u);
    EXPECT_EQ(spriteTexture(front->children()[0]), rim);
}

// ---------------------------------------------------------------------------------------------
// Texture loading through the services, and the fallbacks it leads to

class FakeResources : public platform::Resources {
public:
    std::set<std::string> present;
    std::optional<std::string> find(const std::string& name, const std::string& suffix) const override {
        if (suffix != "png" || !present.count(name)) return std::nullopt;
        return "/fake/" + name + "." + suffix;
    }
};

class FakeImages : public platform::ImageDecoder {
public:
    std::map<std::string, Bitmap> files;  // path -> decoded image; absent: unreadable
    std::map<std::string, platform::PixelSize> headers;  // path -> size its header states; absent: unknown
    mutable int decodes = 0;
    std::optional<Bitmap> decode(const std::string& path) const override {
        ++decodes;
        const auto it = files.find(path);
        if (it == files.end()) return std::nullopt;
        return it->second;
    }
    std::optional<platform::PixelSize> sizeOf(const std::string& path) const override {
        const auto it = headers.find(path);
        if (it == headers.end()) return std::nullopt;
        return it->second;
    }
};

class KeptLines : public platform::SystemLog {
public:
    std::vector<std::string> lines;
    void line(const std::string& text) override { lines.push_back(text); }
};

class ArtTextures : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Services s = platform::defaultServices();
        s.resources = &resources;
        s.images = &images;
        s.log = &log;
        previous = platform::installServices(s);
    }
    void TearDown() override { platform::installServices(previous); }

    // Makes the named resource exist and decode to an opaque grey image of the given level.
    void provide(const std::string& name, std::uint8_t level = 200) {
        resources.present.insert(name);
        Bitmap b(2, 2);
        for (std::size_t i = 0; i < b.pixels.size(); ++i) b.pixels[i] = (i % 4 == 3) ? 255 : level;
        images.files["/fake/" + name + ".png"] = b;
    }

    struct Loaded {
        std::shared_ptr<const Texture> head, stand, rim, ball;
    };
    Loaded load(const std::optional<Palette>& palette = std::nullopt) {
        return {Art::texture("hoop-sor", palette, Art::maxLayerTextureSide),
                Art::texture("stand-sor", palette, Art::maxLayerTextureSide),
                Art::texture("rim-sor", palette, Art::maxLayerTextureSide),
                Art::texture("ball-sor", palette, Art::maxBallTextureSide)};
    }

    FakeResources resources;
    FakeImages images;
    KeptLines log;
    platform::Services previous{};
};

bool allShapes(const std::shared_ptr<Node>& n) {
    for (const auto& c : n->children())
        if (!std::dynamic_pointer_cast<ShapeNode>(c)) return false;
    return true;
}

TEST_F(ArtTextures, LoadsAsDecodedWithoutPaletteAndReadsTheFileOnEveryCall) {
    provide("hoop-sor", 200);
    const auto first = Art::texture("hoop-sor", std::nullopt, Art::maxLayerTextureSide);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bitmap().pixels, images.files["/fake/hoop-sor.png"].pixels);
    const auto second = Art::texture("hoop-sor", std::nullopt, Art::maxLayerTextureSide);
    EXPECT_EQ(images.decodes, 2);
    EXPECT_NE(first, second);
}

TEST_F(ArtTextures, RecolouredThroughThePaletteUnlessTheRecolouringYieldsNothing) {
    provide("hoop-sor", 255);
    const auto recoloured = Art::texture("hoop-sor", Theme::gameBoy().palette, Art::maxLayerTextureSide);
    ASSERT_TRUE(recoloured);
    const std::uint8_t* p = recoloured->bitmap().pixel(0, 0);
    EXPECT_EQ(p[0], 155);
    EXPECT_EQ(p[1], 187);
    EXPECT_EQ(p[2], 15);
    EXPECT_EQ(p[3], 255);

    const auto asLoaded = Art::texture("hoop-sor", Palette{{Color::srgb(1, 0, 0)}, true}, Art::maxLayerTextureSide);
    ASSERT_TRUE(asLoaded);
    EXPECT_EQ(asLoaded->bitmap().pixels, images.files["/fake/hoop-sor.png"].pixels);
}

TEST_F(ArtTextures, MissingOrUnreadableResourceYieldsNothing) {
    EXPECT_FALSE(Art::texture("hoop-sor", std::nullopt, Art::maxLayerTextureSide));
    resources.present.insert("rim-sor");  // found, but the decoder cannot read it
    EXPECT_FALSE(Art::texture("rim-sor", Theme::noir().palette, Art::maxLayerTextureSide));
    EXPECT_EQ(images.decodes, 1);
}

// A picture larger than its use allows is refused with one line naming the file, before decoding
// when the header tells the size, after it when it does not; up to the limit it loads.
TEST_F(ArtTextures, OversizedPicturesAreRefusedForTheirUse) {
    struct Case {
        const char* what;
        int width, height, maxSide;
        bool headerTells;
        bool loads;
    };
    const Case cases[] = {
        {"a 4096-pixel ball, size from the header", 4096, 4096, Art::maxBallTextureSide, true, false},
        {"a ball one pixel too wide, found on decoding", Art::maxBallTextureSide + 1, 4, Art::maxBallTextureSide,
         false, false},
        {"a ball at the limit", Art::maxBallTextureSide, Art::maxBallTextureSide, Art::maxBallTextureSide, true, true},
        {"a layer one pixel too tall", 64, Art::maxLayerTextureSide + 1, Art::maxLayerTextureSide, true, false},
        {"a layer at the limit", 64, Art::maxLayerTextureSide, Art::maxLayerTextureSide, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        images = {};
        log.lines.clear();
        resources.present.insert("pic");
        const std::string path = "/fake/pic.png";
        Bitmap b(c.width, c.height);
        images.files[path] = b;
        if (c.headerTells) images.headers[path] = {c.width, c.height};
        const auto loaded = Art::texture("pic", std::nullopt, c.maxSide);
        EXPECT_EQ(bool(loaded), c.loads);
        if (c.loads) {
            EXPECT_TRUE(log.lines.empty());
        } else {
            ASSERT_EQ(log.lines.size(), 1u);
            EXPECT_NE(log.lines[0].find(path), std::string::npos) << log.lines[0];
            EXPECT_NE(log.lines[0].find(std::to_string(c.maxSide)), std::string::npos) << log.lines[0];
            EXPECT_EQ(images.decodes, c.headerTells ? 0 : 1) << "decoded although the header said the size";
        }
    }
}

TEST_F(ArtTextures, NoImagesGiveTheProceduralHoopAndBall) {
    const Loaded t = load(Theme::noir().palette);
    const HoopGeometry g = hoop(400, false);
    const auto back = Art::hoopLayers(g, t.head, t.stand, true);
    EXPECT_EQ(back->children().size(), 4u);
    EXPECT_TRUE(allShapes(back));
    const auto front = Art::hoopFront(g, t.rim);
    EXPECT_EQ(front->children().size(), 3u);
    EXPECT_TRUE(allShapes(front));
    const auto ball = Art::ball(26, t.ball);
    EXPECT_EQ(ball->children().size(), 4u);
    EXPECT_TRUE(allShapes(ball));
    // The palette never reaches the procedural colours.
    expectColor(shapeAt(ball, 0)->fillColor, Art::leather, "disc fill");
}

TEST_F(ArtTextures, HeadWithoutStandImageShowsNoStandEvenWhenShown) {
    provide("hoop-sor");
    provide("ball-sor");
    const Loaded t = load();
    ASSERT_TRUE(t.head);
    ASSERT_FALSE(t.stand);
    const auto back = Art::hoopLayers(hoop(400, false), t.head, t.stand, true);
    ASSERT_EQ(back->children().size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<SpriteNode>(back->children()[0])->texture, t.head);
    // The rim image is missing: procedural rim in front of the textured head.
    const auto front = Art::hoopFront(hoop(400, false), t.rim);
    EXPECT_EQ(front->children().size(), 3u);
    EXPECT_TRUE(allShapes(front));
    const auto ball = Art::ball(26, t.ball);
    ASSERT_EQ(ball->children().size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<SpriteNode>(ball->children()[0]));
}

TEST_F(ArtTextures, StandImageWithoutHeadIsIgnored) {
    provide("stand-sor");
    const Loaded t = load();
    ASSERT_FALSE(t.head);
    ASSERT_TRUE(t.stand);
    const auto shown = Art::hoopLayers(hoop(400, false), t.head, t.stand, true);
    EXPECT_EQ(shown->children().size(), 4u);
    EXPECT_TRUE(allShapes(shown));
    const auto hidden = Art::hoopLayers(hoop(400, false), t.head, t.stand, false);
    EXPECT_EQ(hidden->children().size(), 1u);
    EXPECT_TRUE(allShapes(hidden));
}

// ---------------------------------------------------------------------------------------------
// Score pop, driven by explicit 10 ms frames

void frames(Node& node, int n) {
    for (int i = 0; i < n; ++i) node.advanceActions(0.01);
}

TEST(ArtScorePop, IsAnOrangePlusOneAtHalfSize) {
    const auto node = Art::scorePop({100, 300});
    const auto label = std::dynamic_pointer_cast<platform::LabelNode>(node);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text, "+1");
    EXPECT_EQ(label->fontFamilies, (std::vector<std::string>{"Avenir Next", "Lato", "DejaVu Sans"}));
    EXPECT_EQ(label->fontWeight, platform::FontWeight::Black);
    EXPECT_EQ(label->fontSize, 34);
    expectColor(label->fontColor, Art::orangeHi, "font colour");
    EXPECT_EQ(label->position(), (Point{100, 300}));
    EXPECT_EQ(label->zPosition(), 40);
    EXPECT_EQ(label->xScale(), 0.5);
    EXPECT_EQ(label->yScale(), 0.5);
    EXPECT_TRUE(label->hasActions());
}

TEST(ArtScorePop, SwellsRisesFadesAndRemovesItself) {
    auto parent = Node::make();
    const auto pop = Art::scorePop({100, 300});
    parent->addChild(pop);

    frames(*pop, 9);
    EXPECT_GT(pop->xScale(), 0.5);
    EXPECT_LT(pop->xScale(), 1.15);
    frames(*pop, 9);  // 0.18 s
    EXPECT_NEAR(pop->xScale(), 1.15, 1e-9);
    EXPECT_NEAR(pop->yScale(), 1.15, 1e-9);
    EXPECT_NEAR(pop->position().y, 300 + 46 * 0.18 / 0.7, 1e-9);

    frames(*pop, 52);  // 0.7 s
    EXPECT_NEAR(pop->position().y, 346, 1e-6);
    EXPECT_NEAR(pop->position().x, 100, 1e-9);
    EXPECT_NEAR(pop->alpha(), 1, 1e-6);
    EXPECT_NEAR(pop->xScale(), 1.15, 1e-9);

    frames(*pop, 16);  // 0.86 s: half-way through the fade
    EXPECT_NEAR(pop->alpha(), 0.5, 1e-6);
    EXPECT_NEAR(pop->position().y, 355, 1e-6);

    frames(*pop, 15);  // 1.01 s
    EXPECT_EQ(pop->parent(), parent.get());
    frames(*pop, 1);  // 1.02 s
    EXPECT_EQ(pop->parent(), nullptr);
    EXPECT_TRUE(parent->children().empty());
    EXPECT_NEAR(pop->position().y, 364, 1e-6);
    EXPECT_NEAR(pop->alpha(), 0, 1e-6);
}

TEST(ArtScorePop, EachPopRunsItsOwnTimeline) {
    auto parent = Node::make();
    const auto first = Art::scorePop({0, 0});
    parent->addChild(first);
    frames(*first, 50);  // 0.5 s
    const auto second = Art::scorePop({0, 0});
    parent->addChild(second);
    const Point firstAt = first->position();
    EXPECT_EQ(second->position(), (Point{0, 0}));
    EXPECT_EQ(second->xScale(), 0.5);

    for (int i = 0; i < 52; ++i) {  // first reaches 1.02 s, second 0.52 s
        first->advanceActions(0.01);
        second->advanceActions(0.01);
    }
    EXPECT_GT(first->position().y, firstAt.y);
    EXPECT_EQ(first->parent(), nullptr);
    ASSERT_EQ(parent->children().size(), 1u);
    EXPECT_EQ(parent->children()[0], second);
    EXPECT_NEAR(second->alpha(), 1, 1e-9);
    frames(*second, 50);
    EXPECT_TRUE(parent->children().empty());
}

}  // namespace
}  // namespace swishy
