#include "main/app/HoopMenu.h"

#include <QMenu>
#include <QMouseEvent>

#include "main/app/OverlayView.h"
#include "main/scene/HoopScene.h"

namespace swishy {

bool opensHoopMenu(const HoopScene& scene, platform::Point p) {
    if (scene.draggingBall || scene.draggingHoop) return false;
    // Where a free ball is within reach the press bounces it (the ball wins over the hoop).
    if (scene.ball && platform::distance(p, scene.ball->position()) <= HoopScene::grabRadius) return false;
    return scene.canGrabHoop(p);
}

HoopMenu::HoopMenu(OverlayView& view, QMenu& menu, std::weak_ptr<HoopScene> scene)
    : QObject(&view), view_(view), menu_(&menu), scene_(std::move(scene)) {
    view.installEventFilter(this);
}

bool HoopMenu::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &view_ || event->type() != QEvent::MouseButtonPress) return false;
    const auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() != Qt::RightButton || !menu_) return false;
    const std::shared_ptr<HoopScene> scene = scene_.lock();
    if (!scene || !opensHoopMenu(*scene, view_.scenePoint(press->position()))) return false;
    if (!menu_->isVisible()) menu_->popup(press->globalPosition().toPoint());
    return true;
}

}  // namespace swishy
