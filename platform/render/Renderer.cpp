#include "platform/render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QString>
#include <QStringList>
#include <QTransform>

#include "platform/render/GuiApplication.h"
#include "platform/render/SpriteCache.h"
#include "platform/scene/LabelNode.h"
#include "platform/scene/Node.h"
#include "platform/scene/Scene.h"
#include "platform/scene/ShapeNode.h"
#include "platform/scene/SpriteNode.h"

namespace platform {

namespace {

// Pre-scaled sprite images larger than this many pixels are not cached: the painter scales them.
constexpr long long kMaxCachedSpritePixels = 4096LL * 4096;

// Shapes drawn from a ready image are at most this many device pixels (each of fill and stroke).
constexpr long long kMaxCachedShapePixels = 512LL * 512;

// Strokes at most this wide in device pixels are drawn straight onto the target: Qt's painter
// draws those up to one pixel wide pixel by pixel (the margin covers its own reckoning of the
// scale); wider ones it fills as outlines, as it does in an image.
constexpr double kThinStroke = 1.01;

// Grown on each side of a node's bounds so antialiased edges are inside them.
constexpr double kBoundsMargin = 1;

// Sprites and labels draw in a y-down frame of their own so images and text come out upright.
const QTransform kFlipY(1, 0, 0, -1, 0, 0);

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

QColor toQColor(Color c) {
    return QColor::fromRgbF(float(clamp01(c.r)), float(clamp01(c.g)), float(clamp01(c.b)), float(clamp01(c.a)));
}

QRectF toQRect(const Rect& r) { return {r.minX(), r.minY(), r.width(), r.height()}; }
Rect toRect(const QRectF& r) { return {r.x(), r.y(), r.width(), r.height()}; }

// The node's frame in its parent's frame: scale, then rotate (counter-clockwise in the y-up
// scene), then move to the position.
QTransform localTransform(const Node& node) {
    QTransform t;
    t.translate(node.position().x, node.position().y);
    if (node.zRotation() != 0) t.rotateRadians(node.zRotation());
    if (node.xScale() != 1 || node.yScale() != 1) t.scale(node.xScale(), node.yScale());
    return t;
}

// The node's frame in the frame of its tree's root (the scene), whose own transform is not
// applied, as in Node::convertToScene.
QTransform sceneTransform(const Node& node) {
    QTransform t;
    for (const Node* n = &node; n && n->parent(); n = n->parent()) t = t * localTransform(*n);
    return t;
}

// Appends elements [first, last) of a path to `q`.
void append(QPainterPath& q, const Path::Element* first, const Path::Element* last) {
    for (const Path::Element* e = first; e != last; ++e) {
        switch (e->kind) {
        case Path::Kind::Move: q.moveTo(e->p.x, e->p.y); break;
        case Path::Kind::Line: q.lineTo(e->p.x, e->p.y); break;
        case Path::Kind::Cubic: q.cubicTo(e->c1.x, e->c1.y, e->c2.x, e->c2.y, e->p.x, e->p.y); break;
        case Path::Kind::Close: q.closeSubpath(); break;
        }
    }
}

QPainterPath toQPainterPath(const Path& path) {
    QPainterPath q;
    q.setFillRule(Qt::WindingFill);
    const auto& elements = path.elements();
    append(q, elements.data(), elements.data() + elements.size());
    return q;
}

Qt::PenCapStyle toQt(LineCap cap) {
    switch (cap) {
    case LineCap::Round: return Qt::RoundCap;
    case LineCap::Square: return Qt::SquareCap;
    case LineCap::Butt: break;
    }
    return Qt::FlatCap;
}

Qt::PenJoinStyle toQt(LineJoin join) {
    switch (join) {
    // Falls back to a bevel past the miter limit rather than cutting the point off.
    case LineJoin::Miter: return Qt::SvgMiterJoin;
    case LineJoin::Round: return Qt::RoundJoin;
    case LineJoin::Bevel: break;
    }
    return Qt::BevelJoin;
}

QFont labelFont(const LabelNode& label) {
    QFont font;
    QStringList families;
    for (const std::string& f : label.fontFamilies) families << QString::fromStdString(f);
    if (families.isEmpty()) {
        font.setStyleHint(QFont::SansSerif);
        families << QStringLiteral("sans-serif");
    }
    font.setFamilies(families);
    font.setWeight(static_cast<QFont::Weight>(static_cast<int>(label.fontWeight)));
    // Scene points are logical pixels, so the size in points is the font's pixel size.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(label.fontSize))));
    return font;
}

// A label's text laid out for drawing: its font, the advance width and the bounds it covers in
// the label's frame (y up, baseline on y = 0, centred on x = 0).
struct LabelLayout {
    QFont font;
    QString text;
    double width = 0;
    Rect bounds;
};

LabelLayout measureLabel(const LabelNode& label) {
    LabelLayout l{labelFont(label), QString::fromStdString(label.text), 0, {}};
    if (l.text.isEmpty()) return l;
    const QFontMetricsF metrics(l.font);
    l.width = metrics.horizontalAdvance(l.text);
    // The line box, widened by the ink where glyphs overhang it; Qt's rectangles are y down.
    QRectF box(-l.width / 2, -metrics.ascent(), l.width, metrics.ascent() + metrics.descent());
    box = box.united(metrics.boundingRect(l.text).translated(-l.width / 2, 0));
    l.bounds = {box.left(), -box.bottom(), box.width(), box.height()};
    return l;
}

// The same, kept for the few labels a scene shows: the renderer and the dirty tracker ask for a
// label's bounds every frame, and shaping its text each time was a good part of a frame.
LabelLayout layOutLabel(const LabelNode& label) {
    // Measurements only: no font object outlives the application in a static.
    struct Entry {
        std::string text;
        std::vector<std::string> families;
        FontWeight weight;
        double size;
        double width;
        Rect bounds;
    };
    static std::vector<Entry> kept;
    static std::size_t next = 0;
    for (const Entry& e : kept)
        if (e.text == label.text && e.size == label.fontSize && e.weight == label.fontWeight &&
            e.families == label.fontFamilies)
            return {labelFont(label), QString::fromStdString(label.text), e.width, e.bounds};
    LabelLayout layout = measureLabel(label);
    Entry entry{label.text, label.fontFamilies, label.fontWeight, label.fontSize, layout.width, layout.bounds};
    constexpr std::size_t kKept = 8;
    if (kept.size() < kKept) {
        kept.push_back(std::move(entry));
    } else {
        next = (next + 1) % kKept;
        kept[next] = std::move(entry);
    }
    return layout;
}

// The node's own content in its own frame; labels measured with their font when fonts exist.
Rect contentBounds(const Node& node) {
    if (auto* label = dynamic_cast<const LabelNode*>(&node)) {
        if (label->text.empty()) return {};
        if (ensureGuiApplication()) return layOutLabel(*label).bounds;
    }
    return node.localContentBounds();
}

Rect boundsInScene(const Rect& local, const QTransform& toScene) {
    if (local.isEmpty()) return {};
    return toRect(toScene.mapRect(toQRect(local))).insetBy(-kBoundsMargin, -kBoundsMargin);
}

// A rectangle of the painter's coordinates widened so that its edges fall on whole device pixels.
QRectF alignToPixels(const QRectF& r, double dpr) {
    const double left = std::floor(r.left() * dpr + 1e-6) / dpr;
    const double top = std::floor(r.top() * dpr + 1e-6) / dpr;
    const double right = std::ceil(r.right() * dpr - 1e-6) / dpr;
    const double bottom = std::ceil(r.bottom() * dpr - 1e-6) / dpr;
    return {left, top, right - left, bottom - top};
}

}  // namespace

// A shape's fill and stroke are rasterised each into an image of its own, at whole device
// pixels, and blended onto the target from there. The raster engine blends an antialiased path's
// spans onto the target through Qt's thread pool once there are more than about a hundred of them
// (waking two threads and the painting one, for every such path in every frame), but never when it
// replaces pixels: rasterised into a clear image with the Source mode, then blended as an image,
// a path costs no thread switch, and its pixels are the ones a direct source-over fill gives, each
// by the same formula. A shape that looks the same as in the last draw keeps its images and is
// only blended; one that changes (the swinging net, the tether) is rasterised again, only where the
// area being drawn needs it.
struct CachedShape {
    std::weak_ptr<const Node> owner;  // the entry goes when its node does
    Path path;
    Color fill;
    Color stroke;
    double lineWidth = 0;
    LineCap lineCap = LineCap::Butt;
    LineJoin lineJoin = LineJoin::Bevel;
    bool antialiased = true;
    QTransform toDevice;
    bool ready = false;   // the images below are made (or the shape is too large for them)
    QImage fillImage;     // null: nothing to fill, or too large to keep
    QImage strokeImage;
    QPoint origin;        // the images' top left in device pixels
    std::uint64_t lastUse = 0;

    bool matches(const ShapeNode& shape, const QTransform& t) const {
        return toDevice == t && fill == shape.fillColor && stroke == shape.strokeColor &&
               lineWidth == shape.lineWidth && lineCap == shape.lineCap && lineJoin == shape.lineJoin &&
               antialiased == shape.antialiased && path == shape.path;
    }
};

struct Renderer::Impl {
    struct Item {
        double z;           // global z
        std::size_t order;  // tree order
        const Node* node;
        QTransform toScene;
        double alpha;
    };

    std::vector<Item> items;
    SpriteCache sprites{spriteCacheCapacity};
    std::unordered_map<const ShapeNode*, CachedShape> shapes;
    std::uint64_t shapeClock = 0;
    bool clearsArea = true;
    bool drawsShapesDirectly = false;
    std::vector<std::uint32_t> scratch;  // the memory of a changed shape's picture while it is drawn

    void collect(const Node& node, const QTransform& toScene, double z, double alpha) {
        for (const auto& child : node.children()) {
            if (child->isHidden()) continue;
            const double childAlpha = alpha * clamp01(child->alpha());
            if (childAlpha <= 0) continue;  // alpha multiplies down: nothing below can show
            const QTransform childToScene = localTransform(*child) * toScene;
            const double childZ = z + child->zPosition();
            if (dynamic_cast<const ShapeNode*>(child.get()) || dynamic_cast<const SpriteNode*>(child.get()) ||
                dynamic_cast<const LabelNode*>(child.get()))
                items.push_back({childZ, items.size(), child.get(), childToScene, childAlpha});
            collect(*child, childToScene, childZ, childAlpha);
        }
    }

    // Whether the path has more than one piece (a move after the first element).
    static bool strokesOverlap(const Path& path) {
        const auto& elements = path.elements();
        return std::any_of(elements.begin() + (elements.empty() ? 0 : 1), elements.end(),
                           [](const Path::Element& e) { return e.kind == Path::Kind::Move; });
    }

    // The path's pieces whose control points, grown by `reach` (path units) and two device
    // pixels of antialiasing, come near `deviceClip`, in their order.
    static QPainterPath toQPainterPathNear(const Path& path, const QTransform& toDevice, double reach,
                                           const QRect& deviceClip) {
        const auto& elements = path.elements();
        QPainterPath q;
        q.setFillRule(Qt::WindingFill);
        const QRectF clip = QRectF(deviceClip).adjusted(-2, -2, 2, 2);
        for (std::size_t start = 0; start < elements.size();) {
            std::size_t end = start + 1;
            while (end < elements.size() && elements[end].kind != Path::Kind::Move) ++end;
            double minX = elements[start].p.x, maxX = minX, minY = elements[start].p.y, maxY = minY;
            auto grow = [&](const Point& p) {
                minX = std::min(minX, p.x);
                maxX = std::max(maxX, p.x);
                minY = std::min(minY, p.y);
                maxY = std::max(maxY, p.y);
            };
            for (std::size_t i = start + 1; i < end; ++i) {
                grow(elements[i].p);
                if (elements[i].kind == Path::Kind::Cubic) {
                    grow(elements[i].c1);
                    grow(elements[i].c2);
                }
            }
            const QRectF reached =
                toDevice.mapRect(QRectF(minX - reach, minY - reach, maxX - minX + 2 * reach, maxY - minY + 2 * reach));
            if (reached.intersects(clip)) append(q, elements.data() + start, elements.data() + end);
            start = end;
        }
        return q;
    }

    static QPen penFor(const ShapeNode& shape) {
        QPen pen(QBrush(toQColor(shape.strokeColor)), shape.lineWidth, Qt::SolidLine, toQt(shape.lineCap),
                 toQt(shape.lineJoin));
        // Qt counts the limit in half line widths: 5 is the usual ratio of 10 between a
        // miter's length and the line width.
        pen.setMiterLimit(5);
        return pen;
    }

    static void paintShape(QPainter& painter, const ShapeNode& shape, const QPainterPath& path, bool fill,
                           bool stroke) {
        painter.setRenderHint(QPainter::Antialiasing, shape.antialiased);
        if (fill) painter.fillPath(path, toQColor(shape.fillColor));
        if (stroke) painter.strokePath(path, penFor(shape));
    }

    // Where the shape can touch, in device pixels: its control points grown by the reach of a
    // stroke (a miter reaches out at most 5 half line widths) and of antialiasing.
    static QRect deviceBounds(const ShapeNode& shape, const QPainterPath& path, const QTransform& toDevice,
                              bool stroke) {
        const double reach = stroke ? 2.5 * shape.lineWidth : 0;
        const QRectF device = toDevice.mapRect(path.controlPointRect().adjusted(-reach, -reach, reach, reach));
        if (!device.isValid() && !(device.width() >= 0 && device.height() >= 0)) return {};
        const int left = int(std::floor(std::max(device.left(), -1e9))) - 2;
        const int top = int(std::floor(std::max(device.top(), -1e9))) - 2;
        const int right = int(std::ceil(std::min(device.right(), 1e9))) + 2;
        const int bottom = int(std::ceil(std::min(device.bottom(), 1e9))) + 2;
        return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    }

    // The fill or the stroke alone over `rect` (device pixels), replacing the clear image's
    // pixels. With `scratch`, the image lies in that memory (grown as needed, up to the size of a
    // kept shape's picture): a picture blended once and dropped then costs no fresh allocation
    // (and its page faults) each frame.
    static QImage raster(const ShapeNode& shape, const QPainterPath& path, const QTransform& toDevice,
                         const QRect& rect, bool fill, std::vector<std::uint32_t>* scratch = nullptr) {
        QImage image;
        const long long pixels = static_cast<long long>(rect.width()) * rect.height();
        if (scratch && !rect.isEmpty() && pixels <= kMaxCachedShapePixels) {  // a larger one is not kept
            if (scratch->size() < std::size_t(pixels)) scratch->resize(std::size_t(pixels));
            image = QImage(reinterpret_cast<uchar*>(scratch->data()), rect.width(), rect.height(),
                           qsizetype(rect.width()) * 4, QImage::Format_ARGB32_Premultiplied);
        } else {
            image = QImage(rect.size(), QImage::Format_ARGB32_Premultiplied);
        }
        if (image.isNull()) return image;
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.setWorldTransform(toDevice * QTransform::fromTranslate(-rect.left(), -rect.top()));
        paintShape(p, shape, path, fill, !fill);
        return image;
    }

    static void blit(QPainter& painter, double dpr, const QPoint& at, const QImage& fillImage,
                     const QImage& strokeImage) {
        painter.save();
        painter.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
        if (!fillImage.isNull()) painter.drawImage(at, fillImage);
        if (!strokeImage.isNull()) painter.drawImage(at, strokeImage);
        painter.restore();
    }

    void drawShape(QPainter& painter, const ShapeNode& shape, const QTransform& toPainter, double dpr,
                   const QRect& deviceClip, RenderStats& stats) {
        const bool fill = shape.fillColor.a > 0;
        const bool stroke = shape.strokeColor.a > 0 && shape.lineWidth > 0;
        if (shape.path.isEmpty() || (!fill && !stroke)) return;
        const QTransform toDevice = toPainter * QTransform::fromScale(dpr, dpr);
        // Straight onto the target: the reference; a translucent node (the painter's opacity
        // would round the image's blend its own way); a stroke no wider than a device pixel,
        // which Qt draws pixel by pixel, blending the pixels where its segments meet twice; and
        // the stroke of a path of several pieces, whose pieces Qt blends one after the other,
        // twice where they meet. A clear image in between would round such pixels differently.
        const double deviceScale = std::max(std::hypot(toDevice.m11(), toDevice.m12()),
                                            std::hypot(toDevice.m21(), toDevice.m22()));
        const bool thinStroke = stroke && shape.lineWidth * deviceScale <= kThinStroke;
        if (drawsShapesDirectly || painter.opacity() < 1 || thinStroke || (stroke && strokesOverlap(shape.path))) {
            ++stats.shapesRasterised;
            painter.setWorldTransform(toPainter);
            // A stroke's pieces that cannot reach the pixels being drawn are left out: they would
            // add nothing there (each piece's outline is closed, so it changes no coverage beyond
            // itself), and stroking the whole net for a ball-sized area is most of a frame's cost.
            const bool cull = !drawsShapesDirectly && !fill;
            paintShape(painter, shape,
                       cull ? toQPainterPathNear(shape.path, toDevice, 2.5 * shape.lineWidth, deviceClip)
                            : toQPainterPath(shape.path),
                       fill, stroke);
            return;
        }
        CachedShape& entry = shapes[&shape];
        entry.lastUse = ++shapeClock;
        if (entry.matches(shape, toDevice)) {
            if (!entry.ready) {
                entry.ready = true;
                const QPainterPath path = toQPainterPath(shape.path);
                const QRect bounds = deviceBounds(shape, path, toDevice, stroke);
                if (!bounds.isEmpty() && static_cast<long long>(bounds.width()) * bounds.height() <= kMaxCachedShapePixels) {
                    entry.origin = bounds.topLeft();
                    if (fill) entry.fillImage = raster(shape, path, toDevice, bounds, true);
                    if (stroke) entry.strokeImage = raster(shape, path, toDevice, bounds, false);
                }
            }
            if (entry.fillImage.isNull() != fill || entry.strokeImage.isNull() != stroke) {
                ++stats.shapeImageHits;
                blit(painter, dpr, entry.origin, entry.fillImage, entry.strokeImage);
                return;
            }
        } else {
            entry = CachedShape{};
            entry.owner = shape.weak_from_this();
            entry.path = shape.path;
            entry.fill = shape.fillColor;
            entry.stroke = shape.strokeColor;
            entry.lineWidth = shape.lineWidth;
            entry.lineCap = shape.lineCap;
            entry.lineJoin = shape.lineJoin;
            entry.antialiased = shape.antialiased;
            entry.toDevice = toDevice;
            entry.lastUse = shapeClock;
        }
        // Changed since the last draw, or too large to keep: rasterised for the part being drawn.
        ++stats.shapesRasterised;
        const QPainterPath path = toQPainterPath(shape.path);
        const QRect rect = deviceBounds(shape, path, toDevice, stroke) & deviceClip;
        if (rect.isEmpty()) return;
        // One at a time through the scratch memory: the fill's picture, then the stroke's.
        if (fill) blit(painter, dpr, rect.topLeft(), raster(shape, path, toDevice, rect, true, &scratch), QImage());
        if (stroke) blit(painter, dpr, rect.topLeft(), QImage(), raster(shape, path, toDevice, rect, false, &scratch));
    }

    // Forgets the shapes that are gone (a theme change makes the hoop anew), and keeps the entries
    // of those drawn most recently, a few more than a scene has.
    void trimShapes() {
        std::erase_if(shapes, [](const auto& item) { return item.second.owner.expired(); });
        constexpr std::size_t kKept = 256;
        if (shapes.size() <= kKept) return;
        std::vector<std::uint64_t> uses;
        uses.reserve(shapes.size());
        for (const auto& [node, entry] : shapes) uses.push_back(entry.lastUse);
        std::nth_element(uses.begin(), uses.end() - kKept, uses.end());
        const std::uint64_t oldestKept = *(uses.end() - kKept);
        std::erase_if(shapes, [&](const auto& item) { return item.second.lastUse < oldestKept; });
    }

    void drawSprite(QPainter& painter, const SpriteNode& sprite, const QTransform& toPainter, double dpr,
                    RenderStats& stats) {
        if (!sprite.texture || sprite.texture->bitmap().isEmpty()) return;
        const double w = std::abs(sprite.size.width), h = std::abs(sprite.size.height);
        if (w == 0 || h == 0) return;
        const QRectF target(-w / 2, -h / 2, w, h);
        const QTransform imageToPainter = kFlipY * toPainter;
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        bool hit = false;

        // Axis-aligned (the usual case): blit a copy pre-scaled to whole device pixels.
        const QTransform toDevice = imageToPainter * QTransform::fromScale(dpr, dpr);
        if (toDevice.type() <= QTransform::TxScale) {
            const QRectF r = toDevice.mapRect(target);
            const int left = int(std::lround(r.left())), right = int(std::lround(r.right()));
            const int top = int(std::lround(r.top())), bottom = int(std::lround(r.bottom()));
            const int pw = right - left, ph = bottom - top;
            if (pw <= 0 || ph <= 0) return;
            if (static_cast<long long>(pw) * ph <= kMaxCachedSpritePixels) {
                const QImage& image =
                    sprites.scaled(sprite.texture, pw, ph, toDevice.m11() < 0, toDevice.m22() < 0, &hit);
                ++(hit ? stats.spriteCacheHits : stats.spriteCacheMisses);
                painter.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
                painter.drawImage(QPoint(left, top), image);
                return;
            }
        }

        // Rotated or huge: the painter scales a copy in its native format, still by the nearest pixel.
        const Bitmap& bitmap = sprite.texture->bitmap();
        const QImage& image = sprites.scaled(sprite.texture, bitmap.width, bitmap.height, false, false, &hit);
        ++(hit ? stats.spriteCacheHits : stats.spriteCacheMisses);
        painter.setWorldTransform(imageToPainter);
        painter.drawImage(target, image);
    }

    void drawLabel(QPainter& painter, const LabelNode& label, const QTransform& toPainter) {
        if (label.text.empty() || label.fontColor.a <= 0 || !ensureGuiApplication()) return;
        const LabelLayout layout = layOutLabel(label);
        painter.setWorldTransform(kFlipY * toPainter);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setFont(layout.font);
        painter.setPen(toQColor(label.fontColor));
        painter.drawText(QPointF(-layout.width / 2, 0), layout.text);
    }

    RenderStats draw(const Scene& scene, QPainter& painter, double scale, std::optional<Rect> dirty) {
        RenderStats stats;
        if (!painter.isActive() || !(scale > 0)) return stats;
        const Size size = scene.size();
        const double dpr = painter.device() ? painter.device()->devicePixelRatio() : 1.0;

        painter.save();
        const QTransform initial = painter.worldTransform();
        // Scene (y up, origin bottom left) to the painter's coordinates (y down, origin top left).
        const QTransform sceneToPainter = QTransform(scale, 0, 0, -scale, 0, size.height * scale) * initial;
        const QTransform sceneToInitial(scale, 0, 0, -scale, 0, size.height * scale);

        // The area drawn, in the painter's initial coordinates and whole device pixels.
        const Rect area = dirty ? *dirty : Rect{0, 0, size.width, size.height};
        const QRectF drawnArea = alignToPixels(sceneToInitial.mapRect(toQRect(area)), dpr);
        std::optional<Rect> cullArea;
        if (dirty) {
            cullArea = toRect(sceneToInitial.inverted().mapRect(drawnArea));
            painter.setClipRect(drawnArea, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
        }

        // What the painter may still change, in device pixels.
        const QTransform initialToDevice = initial * QTransform::fromScale(dpr, dpr);
        QRect deviceClip;
        if (const auto* image = dynamic_cast<const QImage*>(painter.device()))
            deviceClip = image->rect();
        else if (painter.device())
            deviceClip = QRect(0, 0, int(std::lround(painter.device()->width() * dpr)),
                               int(std::lround(painter.device()->height() * dpr)));
        if (painter.hasClipping()) deviceClip &= initialToDevice.mapRect(painter.clipBoundingRect()).toAlignedRect();

        painter.setRenderHint(QPainter::Antialiasing, false);
        if (clearsArea || scene.backgroundColor.a > 0) {
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(drawnArea, toQColor(scene.backgroundColor));
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }

        if (!scene.isHidden() && scene.alpha() > 0 && !drawnArea.isEmpty()) {
            items.clear();
            sprites.dropExpired();
            collect(scene, QTransform(), scene.zPosition(), clamp01(scene.alpha()));
            std::sort(items.begin(), items.end(),
                      [](const Item& a, const Item& b) { return a.z < b.z || (a.z == b.z && a.order < b.order); });

            for (const Item& item : items) {
                if (cullArea && !boundsInScene(contentBounds(*item.node), item.toScene).intersects(*cullArea)) {
                    ++stats.nodesSkipped;
                    continue;
                }
                ++stats.nodesDrawn;
                painter.setOpacity(item.alpha);
                const QTransform toPainter = item.toScene * sceneToPainter;
                if (auto* shape = dynamic_cast<const ShapeNode*>(item.node))
                    drawShape(painter, *shape, toPainter, dpr, deviceClip, stats);
                else if (auto* sprite = dynamic_cast<const SpriteNode*>(item.node))
                    drawSprite(painter, *sprite, toPainter, dpr, stats);
                else if (auto* label = dynamic_cast<const LabelNode*>(item.node))
                    drawLabel(painter, *label, toPainter);
            }
            items.clear();
            trimShapes();
        }
        painter.restore();
        return stats;
    }
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;

RenderStats Renderer::draw(const Scene& scene, QPaintDevice& device, double deviceScale, std::optional<Rect> dirty) {
    QPainter painter(&device);
    if (!painter.isActive()) return {};
    return impl_->draw(scene, painter, deviceScale, dirty);
}

RenderStats Renderer::draw(const Scene& scene, QPainter& painter, double deviceScale, std::optional<Rect> dirty) {
    return impl_->draw(scene, painter, deviceScale, dirty);
}

void Renderer::setClearsArea(bool clears) { impl_->clearsArea = clears; }

std::size_t Renderer::cachedSpriteCount() const { return impl_->sprites.size(); }
void Renderer::clearSpriteCache() { impl_->sprites.clear(); }
void Renderer::clearShapeImages() { impl_->shapes.clear(); }
std::size_t Renderer::cachedShapeCount() const { return impl_->shapes.size(); }
void Renderer::setDrawsShapesDirectly(bool direct) { impl_->drawsShapesDirectly = direct; }

Rect drawnBounds(const Node& node) { return boundsInScene(contentBounds(node), sceneTransform(node)); }

QRect toDeviceRect(const Rect& sceneRect, Size sceneSize, double deviceScale) {
    if (sceneRect.isEmpty()) return {};
    const double left = std::floor(sceneRect.minX() * deviceScale + 1e-6);
    const double right = std::ceil(sceneRect.maxX() * deviceScale - 1e-6);
    const double top = std::floor((sceneSize.height - sceneRect.maxY()) * deviceScale + 1e-6);
    const double bottom = std::ceil((sceneSize.height - sceneRect.minY()) * deviceScale - 1e-6);
    return {int(left), int(top), int(right - left), int(bottom - top)};
}

Rect toSceneRect(const QRect& deviceRect, Size sceneSize, double deviceScale) {
    if (deviceRect.isEmpty() || !(deviceScale > 0)) return {};
    const double x = deviceRect.x() / deviceScale, w = deviceRect.width() / deviceScale;
    const double h = deviceRect.height() / deviceScale;
    return {x, sceneSize.height - deviceRect.y() / deviceScale - h, w, h};
}

Rect subtreeDrawnBounds(const Node& node) {
    if (node.isHidden()) return {};
    Rect result = drawnBounds(node);
    for (const auto& child : node.children()) {
        const Rect r = subtreeDrawnBounds(*child);
        if (r.isEmpty()) continue;
        result = result.isEmpty() ? r : result.united(r);
    }
    return result;
}

}  // namespace platform
