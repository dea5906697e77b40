#include "main/app/SurfaceMenu.h"

#include <QAction>
#include <QMenu>
#include <QPixmap>
#include <QTimer>

#include <algorithm>

#include "main/app/LayerOverlay.h"

namespace swishy {

namespace {

// As platform::wayland::PointerEvent::Kind.
constexpr int kMotion = 2;
constexpr int kPress = 3;
constexpr int kRelease = 4;

}  // namespace

SurfaceMenu::SurfaceMenu(LayerOverlay& layer, QMenu& menu) : layer_(layer), menu_(&menu) {}

SurfaceMenu::~SurfaceMenu() {
    if (open_) {
        layer_.pointerGrab = nullptr;
        layer_.setPicture({}, {});
    }
}

void SurfaceMenu::open(double x, double y) {
    if (!menu_ || open_) return;
    menu_->ensurePolished();
    menu_->setActiveAction(nullptr);
    menu_->adjustSize();
    const QSize size = menu_->size();
    const platform::Size surface = layer_.size();
    at_ = QPoint(std::clamp(int(x), 0, std::max(0, int(surface.width) - size.width())),
                 std::clamp(int(y), 0, std::max(0, int(surface.height) - size.height())));
    open_ = true;
    moved_ = false;
    layer_.pointerGrab = [this](int kind, double px, double py, int button) { pointer(kind, px, py, button); };
    redraw();
}

void SurfaceMenu::close() {
    if (!open_) return;
    open_ = false;
    layer_.pointerGrab = nullptr;
    layer_.setPicture({}, {});
}

QRect SurfaceMenu::geometry() const {
    if (!open_ || !menu_) return {};
    return QRect(at_, menu_->size());
}

QRect SurfaceMenu::itemGeometry(QAction* item) const {
    if (!open_ || !menu_) return {};
    return menu_->actionGeometry(item).translated(at_);
}

void SurfaceMenu::redraw() {
    if (!menu_) return;
    layer_.setPicture(menu_->grab().toImage(), at_);
}

void SurfaceMenu::pointer(int kind, double x, double y, int) {
    if (!menu_) return;
    const QPoint local = QPoint(int(x), int(y)) - at_;
    const bool inside = QRect(QPoint(), menu_->size()).contains(local);
    QAction* item = inside ? menu_->actionAt(local) : nullptr;
    if (kind == kMotion) {
        moved_ = true;
        QAction* active = item && item->isEnabled() && !item->isSeparator() ? item : nullptr;
        if (active != menu_->activeAction()) {
            menu_->setActiveAction(active);
            redraw();
        }
    } else if (kind == kPress && !inside) {
        close();
    } else if (kind == kRelease && moved_ && item && item->isEnabled() && !item->isSeparator()) {
        close();
        // After this event is done with: an item may quit the program or rebuild the menu.
        QTimer::singleShot(0, item, [item] { item->trigger(); });
    }
}

}  // namespace swishy
