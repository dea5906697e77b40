#include "main/app/TrayPresence.h"

#include <QSystemTrayIcon>

#include "platform/desktop/Services.h"
#include "platform/desktop/WindowSystem.h"

namespace swishy {

TrayPresence::TrayPresence(std::function<bool()> probe) : probe_(std::move(probe)) {
    if (!probe_) probe_ = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    watch_ = platform::watchTrayHost([this] { recheck(); });
    timer_.setInterval(recheckSeconds * 1000);
    timer_.setTimerType(Qt::VeryCoarseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { recheck(); });
    timer_.start();
    recheck();
}

TrayPresence::~TrayPresence() = default;

void TrayPresence::recheck() {
    const bool first = !checked_;
    checked_ = true;
    available_ = probe_();
    if (available_ || reported_) return;
    reported_ = true;
    platform::services().log->line(
        first ? "swishy: no system tray found, so the tray menu is unavailable; the same menu opens on a "
                "right-click of the hoop"
              : "swishy: the system tray has gone, so the tray menu is unavailable; the same menu opens on a "
                "right-click of the hoop");
}

}  // namespace swishy
