#include "main/app/OverlayView.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

#include "main/app/OverlayGeometry.h"
#include "platform/scene/Node.h"
#include "platform/scene/Scene.h"

namespace swishy {

OverlayView::OverlayView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);  // the renderer replaces every pixel it is asked for
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(false);
    ticker_.onTick = [this](double t) { frame(t); };
}

OverlayView::~OverlayView() { ticker_.stop(); }

void OverlayView::startFrames() {
    if (!isPaused()) ticker_.start();
}

void OverlayView::stopFrames() { ticker_.stop(); }

void OverlayView::pausedChanged(bool paused) {
    if (paused)
        ticker_.stop();
    else
        ticker_.start();
}

platform::Point OverlayView::scenePoint(const QPointF& local) const {
    return scenePointOfLocal(local.x(), local.y(), scene() ? scene()->size().height : double(height()));
}

QRect OverlayView::localRect(const platform::Rect& r) const {
    const double h = scene() ? scene()->size().height : double(height());
    const int left = int(std::floor(r.minX()));
    const int top = int(std::floor(h - r.maxY()));
    const int right = int(std::ceil(r.maxX()));
    const int bottom = int(std::ceil(h - r.minY()));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void OverlayView::invalidateAll() {
    lastBounds_.clear();
    update();
}

void OverlayView::render() {
    const platform::Scene* s = scene();
    if (!s) return;
    QRegion dirty;
    std::map<const platform::Node*, platform::Rect> bounds;
    for (const auto& child : s->children()) {
        const platform::Rect now = platform::subtreeDrawnBounds(*child);
        if (!now.isEmpty()) {
            bounds[child.get()] = now;
            dirty += localRect(now);
        }
    }
    // Where nodes were: moved, changed or removed since the last frame.
    for (const auto& [node, before] : lastBounds_) dirty += localRect(before);
    lastBounds_ = std::move(bounds);
    dirty &= rect();
    if (!dirty.isEmpty()) update(dirty);
    if (afterFrame) afterFrame();
}

void OverlayView::paintEvent(QPaintEvent* event) {
    const platform::Scene* s = scene();
    QPainter painter(this);
    lastStats_ = {};
    if (!s) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(event->rect(), Qt::transparent);
        return;
    }
    const double h = s->size().height;
    for (const QRect& r : event->region()) {
        const platform::Rect area{double(r.x()), h - double(r.y() + r.height()), double(r.width()),
                                  double(r.height())};
        const platform::RenderStats stats = renderer_.draw(*s, painter, 1, area);
        lastStats_.nodesDrawn += stats.nodesDrawn;
        lastStats_.nodesSkipped += stats.nodesSkipped;
        lastStats_.spriteCacheHits += stats.spriteCacheHits;
        lastStats_.spriteCacheMisses += stats.spriteCacheMisses;
    }
}

void OverlayView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    invalidateAll();
}

void OverlayView::mousePressEvent(QMouseEvent* event) {
    platform::Scene* s = scene();
    if (!s) return;
    const platform::Point p = scenePoint(event->position());
    switch (event->button()) {
    case Qt::LeftButton: s->mouseDown(p); break;
    case Qt::RightButton: s->rightMouseDown(p); break;
    default: s->otherMouseDown(p); break;
    }
    event->accept();
}

void OverlayView::mouseMoveEvent(QMouseEvent* event) {
    platform::Scene* s = scene();
    if (s && (event->buttons() & Qt::LeftButton)) s->mouseDragged(scenePoint(event->position()));
    event->accept();
}

void OverlayView::mouseReleaseEvent(QMouseEvent* event) {
    platform::Scene* s = scene();
    if (s && event->button() == Qt::LeftButton) s->mouseUp(scenePoint(event->position()));
    event->accept();
}

}  // namespace swishy
