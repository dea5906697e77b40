// SPDX-License-Identifier: MIT
// Whether a tray host shows the status icon. Checked at start, again whenever the window system
// says a tray host may have started or quit (X11: the tray selection changing hands), and every
// few seconds for hosts on the session bus, which hold no selection. The first time no tray is found it says so in one
// line, with where the menu is instead (a right-click of the hoop); once per run.
#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QTimer>

namespace swishy {

class TrayPresence : public QObject {
public:
    // Seconds between the checks that catch a tray host on the session bus quitting.
    static constexpr int recheckSeconds = 10;

    // `probe` answers whether a tray is available now (QSystemTrayIcon's answer by default).
    explicit TrayPresence(std::function<bool()> probe = {});
    ~TrayPresence() override;

    bool isAvailable() const { return available_; }
    // Asks the probe again; reports a missing tray if it is the first time.
    void recheck();
    // The missing tray has been reported.
    bool hasReported() const { return reported_; }

private:
    std::function<bool()> probe_;
    bool available_ = true;
    bool checked_ = false;
    bool reported_ = false;
    QTimer timer_;
    std::unique_ptr<QObject> watch_;  // null where the window system tells nothing
};

}  // namespace swishy
