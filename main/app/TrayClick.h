// SPDX-License-Identifier: MIT
// Where the last click on the tray icon was, when the tray host said so. A StatusNotifierItem host
// (swaybar, KDE's panel, waybar) calls the item's Activate or ContextMenu with the click's screen
// position, but Qt hands the application only the reason (QSystemTrayIcon::activated): the
// position reaches nothing but Qt's own tray log. While a TrayClick lives, that log category is
// on and its lines are read here (and kept off stderr); the menu then opens where the user
// clicked. Without a position (an XEmbed tray, another Qt), the caller picks a place.
#pragma once

#include <optional>

#include <QPoint>

namespace swishy {

class TrayClick {
public:
    TrayClick();
    ~TrayClick();
    TrayClick(const TrayClick&) = delete;
    TrayClick& operator=(const TrayClick&) = delete;

    // The position the host gave with its last call (global logical pixels), once: a later
    // activation without one does not reuse it.
    std::optional<QPoint> take();

    // One line of Qt's tray log: a position when it is the one a call carried ("X Y").
    static std::optional<QPoint> positionIn(const QString& line);
};

}  // namespace swishy
