#include "main/app/SurfaceMenu.h"

#include <QAction>
#include <QMenu>
#include <QPixmap>
#include <QTimer>

#include <algorithm>

#include "main/app/Presenter.h"

namespace swishy {

using Kind = platform::PointerEvent::Kind;

SurfaceMenu::SurfaceMenu(Presenter& presenter, QMenu& menu) : presenter_(presenter), root_(&menu), menu_(&menu) {}

SurfaceMenu::~SurfaceMenu() {
    if (open_) {
        presenter_.pointerGrab = nullptr;
        presenter_.setPicture({}, {});
    }
}

void SurfaceMenu::open(double x, double y) {
    menu_ = root_;
    if (!menu_ || open_) return;
    menu_->ensurePolished();
    menu_->setActiveAction(nullptr);
    menu_->adjustSize();
    const QSize size = menu_->size();
    const platform::Size surface = presenter_.size();
    at_ = QPoint(std::clamp(int(x), 0, std::max(0, int(surface.width) - size.width())),
                 std::clamp(int(y), 0, std::max(0, int(surface.height) - size.height())));
    open_ = true;
    moved_ = false;
    presenter_.pointerGrab = [this](const platform::PointerEvent& e) { pointer(e); };
    redraw();
}

// A submenu in the place of the menu shown, at the same corner (moved to fit).
void SurfaceMenu::show(QMenu* menu) {
    menu_ = menu;
    menu_->ensurePolished();
    menu_->setActiveAction(nullptr);
    menu_->adjustSize();
    const platform::Size surface = presenter_.size();
    at_ = QPoint(std::clamp(at_.x(), 0, std::max(0, int(surface.width) - menu_->width())),
                 std::clamp(at_.y(), 0, std::max(0, int(surface.height) - menu_->height())));
    moved_ = false;
    redraw();
}

void SurfaceMenu::close() {
    if (!open_) return;
    open_ = false;
    presenter_.pointerGrab = nullptr;
    presenter_.setPicture({}, {});
}

QRect SurfaceMenu::geometry() const {
    if (!open_ || !menu_) return {};
    return QRect(at_, menu_->size());
}

QRect SurfaceMenu::itemGeometry(QAction* item) const {
    if (!open_ || !menu_ || !menu_->actions().contains(item)) return {};
    return menu_->actionGeometry(item).translated(at_);
}

void SurfaceMenu::redraw() {
    if (!menu_) return;
    presenter_.setPicture(menu_->grab().toImage(), at_);
}

void SurfaceMenu::pointer(const platform::PointerEvent& e) {
    if (!menu_) return;
    const QPoint local = QPoint(int(e.x), int(e.y)) - at_;
    const bool inside = QRect(QPoint(), menu_->size()).contains(local);
    QAction* item = inside ? menu_->actionAt(local) : nullptr;
    if (e.kind == Kind::Motion) {
        moved_ = true;
        QAction* active = item && item->isEnabled() && !item->isSeparator() ? item : nullptr;
        if (active != menu_->activeAction()) {
            menu_->setActiveAction(active);
            redraw();
        }
    } else if (e.kind == Kind::Press && !inside) {
        close();
    } else if (e.kind == Kind::Release && moved_ && item && item->isEnabled() && item->menu()) {
        show(item->menu());
    } else if (e.kind == Kind::Release && moved_ && item && item->isEnabled() && !item->isSeparator()) {
        close();
        // After this event is done with: an item may quit the program or rebuild the menu.
        QTimer::singleShot(0, item, [item] { item->trigger(); });
    }
}

}  // namespace swishy
