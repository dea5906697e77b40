#include "main/app/OverlayView.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>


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
    const platform::Size size = scene() ? scene()->size() : platform::Size{double(width()), double(height())};
    return platform::toDeviceRect(r, size);
}

void OverlayView::invalidateAll() {
    dirty_.reset();
    update();
}

void OverlayView::render() {
    if (const platform::Scene* s = scene()) {
        QRegion region;
        for (const platform::Rect& r : dirty_.update(*s)) region += localRect(r);
        region &= rect();
        if (!region.isEmpty()) update(region);
    }
    if (afterFrame) afterFrame();
}

void OverlayView::paintEvent(QPaintEvent* event) {
    const platform::Scene* s = scene();
    QPainter painter(this);
    lastStats_ = {};
    if (!s) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(event->rect(), Qt::transparent);
        painter.end();
        if (afterPaint) afterPaint(event->region());
        return;
    }
    // Qt hands the region over in bands; paint each connected area once.
    std::vector<platform::Rect> areas;
    for (const QRect& r : event->region()) areas.push_back(platform::toSceneRect(r, s->size()));
    for (const platform::Rect& area : mergeTouching(std::move(areas))) {
        const platform::RenderStats stats = renderer_.draw(*s, painter, 1, area);
        lastStats_.nodesDrawn += stats.nodesDrawn;
        lastStats_.nodesSkipped += stats.nodesSkipped;
        lastStats_.spriteCacheHits += stats.spriteCacheHits;
        lastStats_.spriteCacheMisses += stats.spriteCacheMisses;
    }
    painter.end();
    if (afterPaint) afterPaint(event->region());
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
