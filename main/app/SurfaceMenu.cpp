#include "main/app/SurfaceMenu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPixmap>
#include <QTimer>

#include <algorithm>

#include "main/app/Presenter.h"

namespace swishy {

using Kind = platform::PointerEvent::Kind;

namespace {

// X keysyms, as xkbcommon names them (xkbcommon-keysyms.h), of the keys a menu answers.
constexpr std::uint32_t kSpace = 0x0020, kReturn = 0xff0d, kEscape = 0xff1b, kUp = 0xff52, kDown = 0xff54,
                        kEnter = 0xff8d, kHome = 0xff50, kEnd = 0xff57;

bool choosable(const QAction* item) { return item && item->isEnabled() && !item->isSeparator() && item->isVisible(); }

// The shortcut a key with Ctrl makes, as the menu's items name theirs ("Ctrl+R"); empty for
// anything but a letter or a digit.
QKeySequence shortcutOf(const platform::KeyEvent& key) {
    int letter = 0;
    if (key.keysym >= 'a' && key.keysym <= 'z') letter = Qt::Key_A + int(key.keysym - 'a');
    else if (key.keysym >= 'A' && key.keysym <= 'Z') letter = Qt::Key_A + int(key.keysym - 'A');
    else if (key.keysym >= '0' && key.keysym <= '9') letter = Qt::Key_0 + int(key.keysym - '0');
    if (!letter || !key.ctrl) return {};
    int modifiers = Qt::CTRL;
    if (key.shift) modifiers |= Qt::SHIFT;
    if (key.alt) modifiers |= Qt::ALT;
    return QKeySequence(modifiers | letter);
}

}  // namespace

SurfaceMenu::SurfaceMenu(Presenter& presenter, QMenu& menu) : presenter_(presenter), root_(&menu), menu_(&menu) {}

SurfaceMenu::~SurfaceMenu() {
    if (open_) {
        presenter_.pointerGrab = nullptr;
        presenter_.keyGrab = nullptr;
        presenter_.surface().setMenuOpen(false);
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
    presenter_.keyGrab = [this](const platform::KeyEvent& e) { key(e); };
    presenter_.surface().setMenuOpen(true);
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
    presenter_.keyGrab = nullptr;
    presenter_.surface().setMenuOpen(false);
    presenter_.setPicture({}, {});
    if (onClosed) onClosed();
}

void SurfaceMenu::trigger(QAction* item) {
    close();
    // After this event is done with: an item may quit the program or rebuild the menu.
    QTimer::singleShot(0, item, [item] { item->trigger(); });
}

void SurfaceMenu::key(const platform::KeyEvent& e) {
    if (!menu_) return;
    if (e.keysym == kEscape) {
        close();
        return;
    }
    if (e.keysym == kReturn || e.keysym == kEnter || e.keysym == kSpace) {
        if (QAction* active = menu_->activeAction(); choosable(active)) {
            if (active->menu())
                show(active->menu());
            else
                trigger(active);
        }
        return;
    }
    const QList<QAction*> items = menu_->actions();
    if (e.keysym == kUp || e.keysym == kDown || e.keysym == kHome || e.keysym == kEnd) {
        // The next choosable item up or down from the active one (round the ends), or the first
        // or last.
        const qsizetype n = items.size();
        const bool down = e.keysym == kDown || e.keysym == kHome;
        qsizetype i = e.keysym == kHome ? -1 : e.keysym == kEnd ? n : items.indexOf(menu_->activeAction());
        if (i < 0 && e.keysym == kUp) i = n;
        for (qsizetype step = 0; step < n; ++step) {
            i = down ? (i + 1) % n : (i - 1 + n) % n;
            if (choosable(items[i])) {
                menu_->setActiveAction(items[i]);
                redraw();
                return;
            }
        }
        return;
    }
    const QKeySequence shortcut = shortcutOf(e);
    if (shortcut.isEmpty() || !root_) return;
    for (QAction* item : root_->actions())
        if (choosable(item) && item->shortcut() == shortcut) {
            trigger(item);
            return;
        }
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
    if (e.kind == Kind::Motion || e.kind == Kind::Enter) {  // arriving from outside (the tray) is a move too
        moved_ = true;
        QAction* active = choosable(item) ? item : nullptr;
        if (active != menu_->activeAction()) {
            menu_->setActiveAction(active);
            redraw();
        }
    } else if (e.kind == Kind::Press && !inside) {
        close();
    } else if (e.kind == Kind::Release && moved_ && choosable(item) && item->menu()) {
        show(item->menu());
    } else if (e.kind == Kind::Release && moved_ && choosable(item)) {
        trigger(item);
    }
}

}  // namespace swishy
