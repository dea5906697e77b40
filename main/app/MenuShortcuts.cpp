#include "main/app/MenuShortcuts.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>

namespace swishy {

namespace {

// The enabled item of `menu` whose shortcut is exactly this key press, if any.
QAction* itemFor(const QMenu& menu, const QKeyEvent& key) {
    if (key.modifiers() == Qt::NoModifier) return nullptr;  // plain keys stay the menu's own
    const QKeySequence pressed(key.keyCombination());
    for (QAction* item : menu.actions()) {
        if (item->isEnabled() && !item->shortcut().isEmpty() &&
            item->shortcut().matches(pressed) == QKeySequence::ExactMatch)
            return item;
    }
    return nullptr;
}

}  // namespace

MenuShortcuts::MenuShortcuts(QMenu& menu) : QObject(&menu), menu_(menu) { menu.installEventFilter(this); }

bool MenuShortcuts::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &menu_) return false;
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
    QAction* item = itemFor(menu_, *static_cast<QKeyEvent*>(event));
    if (!item) return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Claimed here, so that the press arrives as a key press instead of a shortcut.
        event->accept();
        return true;
    }
    // Chosen the way Return chooses the highlighted item, so that the menu closes as after any
    // choice (closing it directly leaves the tray's next click unanswered).
    menu_.setActiveAction(item);
    QKeyEvent choose(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&menu_, &choose);
    return true;
}

}  // namespace swishy
