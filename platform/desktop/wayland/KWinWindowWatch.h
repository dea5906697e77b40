// SPDX-License-Identifier: MIT
// The user's windows on KWin (Plasma on Wayland), for Bounce on Windows: a small KWin script,
// loaded through KWin's D-Bus scripting interface (org.kde.KWin /Scripting), reports the ordinary
// windows of the current desktop (their frame geometry, title bar included, in stacking order)
// back over D-Bus to an object this watch registers on the session bus, at once and whenever a
// window comes, goes, moves, resizes, is minimised or the desktop changes. Nothing polls; the
// script is unloaded when watching stops.
//
// Left out: minimised windows, windows of other desktops, panels, docks, the desktop and other
// kinds that are no ordinary window, and this process's own windows.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "platform/desktop/WindowWatch.h"

class QTemporaryFile;

namespace platform::wayland {

class KWinWindowWatch : public QObject, public WindowWatch {
public:
    // Whether KWin's scripting answers on the session bus.
    static bool available();

    KWinWindowWatch();
    ~KWinWindowWatch() override;

    void setWatching(bool on) override;
    std::vector<PixelRect> windows() const override { return windows_; }

    // The script's report (a JSON array of [x, y, width, height], bottom to top) as a list.
    static std::vector<PixelRect> windowsOfReport(const std::string& json);
    // Takes a report from the script.
    void report(const std::string& json);

private:
    class Receiver;
    std::unique_ptr<Receiver> receiver_;
    std::unique_ptr<QTemporaryFile> script_;
    std::string pluginName_;
    std::vector<PixelRect> windows_;
    bool watching_ = false;
};

}  // namespace platform::wayland
