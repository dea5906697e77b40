// SPDX-License-Identifier: MIT
// Makes the key equivalents shown in a menu work while the menu is open. An open popup menu has
// the keyboard to itself and only navigates with it, so Ctrl+R beside "Reset Ball" would do
// nothing; this filter runs the item whose shortcut the key matches and closes the menu, as
// choosing the item would. A child of the menu: it goes with it.
#pragma once

#include <QObject>

class QMenu;

namespace swishy {

class MenuShortcuts : public QObject {
public:
    explicit MenuShortcuts(QMenu& menu);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMenu& menu_;
};

}  // namespace swishy
