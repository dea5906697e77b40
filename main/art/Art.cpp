#include "main/art/Art.h"

#include <cmath>
#include <vector>

#include "main/art/PixelRotation.h"

#include "platform/core/Path.h"
#include "platform/desktop/Services.h"
#include "platform/scene/Action.h"
#include "platform/scene/LabelNode.h"
#include "platform/scene/ShapeNode.h"
#include "platform/scene/SpriteNode.h"

namespace swishy::Art {

using platform::Color;
using platform::LineCap;
using platform::Node;
using platform::Path;
using platform::Point;
using platform::Rect;
using platform::ShapeNode;
using platform::Texture;

namespace {

// A filled and stroked rounded rectangle; stroke clear and the default line width unless given.
std::shared_ptr<ShapeNode> roundedBox(const Rect& rect, double cornerRadius, Color fill, Color stroke = Color::clear()) {
    auto shape = ShapeNode::make(Path::roundedRect(rect, cornerRadius));
    shape->fillColor = fill;
    shape->strokeColor = stroke;
    return shape;
}

// A stroked straight line with round caps and no fill.
std::shared_ptr<ShapeNode> roundLine(Point from, Point to, Color stroke, double lineWidth) {
    Path path;
    path.moveTo(from);
    path.lineTo(to);
    auto shape = ShapeNode::make(std::move(path));
    shape->strokeColor = stroke;
    shape->fillColor = Color::clear();
    shape->lineWidth = lineWidth;
    shape->lineCap = LineCap::Round;
    return shape;
}

// Adds base, pole, pole highlight (with the stand) and backboard as flat shapes. The rectangles
// are the geometry's grab rectangles, so what is drawn is what the ball collides with.
void addProceduralBack(Node& stack, const HoopGeometry& g, bool showStand) {
    if (showStand) {
        const Rect base = g.baseRect();
        auto baseShape = roundedBox(base, 0.35 * base.height(), baseDark, steelHi);
        baseShape->lineWidth = 1.5;
        stack.addChild(baseShape);

        const Rect pole = g.poleRect();
        stack.addChild(roundedBox(pole, 0.3 * pole.width(), steel));

        // Placed from the final pole rectangle, so the shine runs along the pole's left part on
        // either side.
        const Rect shine{pole.minX() + 0.18 * pole.width(), pole.minY() + 0.04 * pole.height(), 0.22 * pole.width(),
                         0.92 * pole.height()};
        stack.addChild(roundedBox(shine, 0.5 * shine.width(), steelHi));
    }

    const Rect backboard = g.backboardRect();
    auto boardShape = roundedBox(backboard, 0.25 * backboard.width(), board, boardEdge);
    boardShape->lineWidth = 2.5;
    stack.addChild(boardShape);
}

}  // namespace

namespace {

// The textured ball's sprite, with the texture turned by every step of a full turn. It shows the
// turn nearest its parent's rotation, counter-rotated so that it is drawn square to the screen:
// a pixel-art picture turned by the renderer would come out jagged.
class TurningSprite : public platform::SpriteNode {
public:
    static constexpr int kTurns = 72;  // 5 degrees apart

    explicit TurningSprite(std::shared_ptr<const Texture> art) {
        std::vector<platform::Bitmap> turned = pixelArtTurns(art->bitmap(), kTurns);
        turns.reserve(kTurns);
        turns.push_back(art);  // no turn: the art as it is
        for (int i = 1; i < kTurns; ++i) turns.push_back(Texture::make(std::move(turned[std::size_t(i)])));
        texture = std::move(art);
    }

    std::vector<std::shared_ptr<const Texture>> turns;
};

}  // namespace

std::shared_ptr<Node> ball(double radius, std::shared_ptr<const Texture> texture) {
    const double r = radius;
    auto node = Node::make();
    node->setZPosition(20);

    if (texture) {
        auto sprite = std::make_shared<TurningSprite>(std::move(texture));
        sprite->size = {2 * r, 2 * r};
        node->addChild(sprite);
        return node;
    }

    auto disc = ShapeNode::make(Path::circle({0, 0}, r));
    disc->fillColor = leather;
    disc->strokeColor = seam;
    disc->lineWidth = 0.07 * r;
    node->addChild(disc);

    // Four open subpaths: the vertical and horizontal seams edge to edge, and the two side
    // curves bulging out to 3/4 of 1.25 r at mid-height, inside the disc.
    Path seams;
    seams.moveTo({0, -r});
    seams.lineTo({0, r});
    seams.moveTo({-r, 0});
    seams.lineTo({r, 0});
    seams.moveTo({0, r});
    seams.curveTo({1.25 * r, 0.45 * r}, {1.25 * r, -0.45 * r}, {0, -r});
    seams.moveTo({0, r});
    seams.curveTo({-1.25 * r, 0.45 * r}, {-1.25 * r, -0.45 * r}, {0, -r});
    auto seamShape = ShapeNode::make(std::move(seams));
    seamShape->fillColor = Color::clear();
    seamShape->strokeColor = seam;
    seamShape->lineWidth = 0.06 * r;
    seamShape->lineCap = LineCap::Round;
    node->addChild(seamShape);

    auto highlight = ShapeNode::make(Path::circle({0, 0}, 0.34 * r));
    highlight->setPosition({-0.34 * r, 0.36 * r});
    highlight->fillColor = Color::grey(1.0, 0.16);
    highlight->strokeColor = Color::clear();
    node->addChild(highlight);

    // Redraws the edge over the seams' ends and the highlight.
    auto ring = ShapeNode::make(Path::circle({0, 0}, r));
    ring->fillColor = Color::clear();
    ring->strokeColor = seam;
    ring->lineWidth = 0.07 * r;
    node->addChild(ring);
    return node;
}

void faceBall(Node& ball) {
    const double turn = ball.zRotation();
    for (const std::shared_ptr<Node>& child : ball.children()) {
        auto* sprite = dynamic_cast<TurningSprite*>(child.get());
        if (!sprite || !std::isfinite(turn)) continue;
        const double steps = std::round(turn / (2 * M_PI) * TurningSprite::kTurns);
        const int index = int(std::fmod(std::fmod(steps, TurningSprite::kTurns) + TurningSprite::kTurns,
                                        TurningSprite::kTurns));
        sprite->texture = sprite->turns[std::size_t(index)];
        sprite->setZRotation(-turn);
    }
}

std::shared_ptr<const Texture> texture(const std::string& named, const std::optional<Palette>& palette,
                                       int maxSide) {
    const platform::Services& s = platform::services();
    const std::optional<std::string> path = s.resources->find(named, "png");
    if (!path) return nullptr;
    const auto oversized = [&](int width, int height) {
        if (width <= maxSide && height <= maxSide) return false;
        s.log->line("swishy: " + *path + ": " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels, more than the " + std::to_string(maxSide) + " x " + std::to_string(maxSide) +
                    " this picture may have; drawing without it");
        return true;
    };
    if (const std::optional<platform::PixelSize> size = s.images->sizeOf(*path);
        size && oversized(size->width, size->height))
        return nullptr;
    std::optional<platform::Bitmap> image = s.images->decode(*path);
    if (!image || oversized(image->width, image->height)) return nullptr;
    if (palette) {
        if (std::optional<platform::Bitmap> recoloured = palette->apply(*image))
            return Texture::make(std::move(*recoloured));
    }
    return Texture::make(std::move(*image));
}

std::shared_ptr<Node> layer(std::shared_ptr<const Texture> texture, const HoopGeometry& geometry) {
    const double w = geometry.width();
    const double h = geometry.height;
    auto sprite = platform::SpriteNode::make(std::move(texture), {w, h});
    sprite->setPosition({geometry.origin.x + w / 2, geometry.origin.y + h / 2});
    if (geometry.flipped) sprite->setXScale(-sprite->xScale());
    return sprite;
}

std::shared_ptr<Node> hoopLayers(const HoopGeometry& geometry, std::shared_ptr<const Texture> head,
                                 std::shared_ptr<const Texture> stand, bool showStand) {
    auto stack = Node::make();
    stack->setZPosition(10);
    if (head) {
        // The stand image only ever goes under a head image.
        if (showStand && stand) stack->addChild(layer(std::move(stand), geometry));
        stack->addChild(layer(std::move(head), geometry));
    } else {
        addProceduralBack(*stack, geometry, showStand);
    }
    return stack;
}

std::shared_ptr<Node> hoopFront(const HoopGeometry& geometry, std::shared_ptr<const Texture> rim) {
    auto stack = Node::make();
    stack->setZPosition(30);
    if (rim) {
        stack->addChild(layer(std::move(rim), geometry));
        return stack;
    }

    const Point tip = geometry.rimTip();
    const Point back = geometry.rimBack();
    const double t = geometry.art.rimThickness * geometry.height;
    const double lift = 0.22 * t;  // the highlight runs along the rim's upper part

    stack->addChild(roundLine(tip, back, outline, t + 3));
    stack->addChild(roundLine(tip, back, orange, t));
    stack->addChild(roundLine({tip.x, tip.y + lift}, {back.x, back.y + lift}, orangeHi, 0.32 * t));
    return stack;
}

std::shared_ptr<Node> scorePop(Point point) {
    using platform::Action;
    auto label = platform::LabelNode::make("+1");
    // "Avenir Next Heavy" where it exists; Lato Black is the closest heavy face on Linux.
    label->fontFamilies = {"Avenir Next", "Lato", "DejaVu Sans"};
    label->fontWeight = platform::FontWeight::Black;
    label->fontSize = 34;
    label->fontColor = orangeHi;
    label->setPosition(point);
    label->setZPosition(40);
    label->setScale(0.5);
    label->run(Action::sequence({
        Action::group({Action::scaleTo(1.15, 0.18), Action::moveBy({0, 46}, 0.7)}),
        Action::group({Action::fadeOut(0.32), Action::moveBy({0, 18}, 0.32)}),
        Action::removeFromParent(),
    }));
    return label;
}

std::shared_ptr<Node> note(const std::string& text, Point point) {
    using platform::Action;
    auto label = platform::LabelNode::make(text);
    label->fontFamilies = {"Avenir Next", "Lato", "DejaVu Sans"};
    label->fontWeight = platform::FontWeight::Black;
    label->fontSize = 24;
    label->fontColor = orangeHi;
    label->setPosition(point);
    label->setZPosition(40);
    label->run(Action::sequence({
        Action::moveBy({0, 24}, 0.4),
        Action::wait(1.6),
        Action::fadeOut(0.5),
        Action::removeFromParent(),
    }));
    return label;
}

}  // namespace swishy::Art
