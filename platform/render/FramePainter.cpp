#include "platform/render/FramePainter.h"

#include <cstring>

#include <QPainter>

#include <algorithm>

#include "platform/scene/Scene.h"

namespace platform {

void FramePainter::add(const RenderStats& s) {
    stats_.nodesDrawn += s.nodesDrawn;
    stats_.nodesSkipped += s.nodesSkipped;
    stats_.spriteCacheHits += s.spriteCacheHits;
    stats_.spriteCacheMisses += s.spriteCacheMisses;
}

void FramePainter::paint(QPaintDevice& device, const Scene& scene, const std::vector<Rect>& areas, bool clearsArea) {
    QPainter painter(&device);
    stats_ = {};
    renderer_.setClearsArea(clearsArea);
    for (const Rect& area : areas) add(renderer_.draw(scene, painter, 1, area));
}

void FramePainter::clear(QPaintDevice& device, const QRect& rect) {
    QPainter painter(&device);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect, Qt::transparent);
}

const QImage* FramePainter::drawArea(const Scene& scene, const Rect& area, double dpr, QPoint& origin) {
    const QRect device = toDeviceRect(area, scene.size(), dpr);
    if (device.isEmpty()) return nullptr;
    const qsizetype bytes = qsizetype(device.width()) * device.height() * 4;
    if (scratch_.sizeInBytes() < bytes) {
        scratch_ = QImage(device.width(), std::max(device.height(), scratch_.height()),
                          QImage::Format_ARGB32_Premultiplied);
        if (scratch_.isNull()) return nullptr;
    }
    area_ = QImage(scratch_.bits(), device.width(), device.height(), qsizetype(device.width()) * 4,
                   QImage::Format_ARGB32_Premultiplied);
    area_.setDevicePixelRatio(dpr);
    area_.fill(Qt::transparent);
    {
        QPainter painter(&area_);
        painter.translate(-QPointF(device.topLeft()) / dpr);
        renderer_.setClearsArea(false);  // the image starts out clear
        add(renderer_.draw(scene, painter, 1, area));
    }
    origin = device.topLeft();
    return &area_;
}

void FramePainter::drawInto(QImage& target, const Scene& scene, const QRect& deviceArea) {
    const double dpr = target.devicePixelRatio();
    const QRect area = deviceArea & target.rect();
    if (area.isEmpty()) return;
    const QRectF logical(area.x() / dpr, area.y() / dpr, area.width() / dpr, area.height() / dpr);
    // Cleared row by row to all zeros, which is what a Source fill with transparent leaves in every
    // 32-bit format, without the painter's span machinery for the frame's largest fill.
    const bool zeroIsClear = target.depth() == 32;
    if (zeroIsClear) {
        uchar* bits = target.bits();
        const qsizetype stride = target.bytesPerLine();
        for (int y = area.top(); y <= area.bottom(); ++y)
            std::memset(bits + y * stride + qsizetype(area.left()) * 4, 0, std::size_t(area.width()) * 4);
    }
    QPainter painter(&target);
    painter.setClipRect(logical);
    if (!zeroIsClear) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(logical, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    renderer_.setClearsArea(false);  // cleared just now, exactly the area
    add(renderer_.draw(scene, painter, 1, toSceneRect(area, scene.size(), dpr)));
}

void FramePainter::drawPicture(QImage& target, const QImage& picture, const QPoint& at, const QRect& deviceArea) {
    const double dpr = target.devicePixelRatio();
    const QRect area = deviceArea & target.rect();
    if (area.isEmpty() || picture.isNull()) return;
    QPainter painter(&target);
    painter.setClipRect(QRectF(area.x() / dpr, area.y() / dpr, area.width() / dpr, area.height() / dpr));
    painter.drawImage(at, picture);
}

}  // namespace platform
