// The monitors of an X11 display and each one's work area, kept up to date from events: RandR's
// monitors (xrandr --setmonitor makes them too) with their names, primary flag and a model/size
// hint, and the work area of each from the docks' struts (WorkArea.h), or from the window
// manager's per-monitor list where it publishes one. It listens on a connection of its own, so
// that the event masks it sets (the root window's and every client's property changes) are its
// own and never Qt's: a monitor added, removed or moved, a dock that comes, goes or changes its
// strut, and a new work-area list all arrive as events; nothing polls. Several events in a row
// give one re-read and one callback, from the event loop, and only when something changed.
//
// Without an X11 display or RandR 1.5 it watches nothing and lists no monitors.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include <QObject>

#include "platform/desktop/Surface.h"

class QSocketNotifier;
struct _XDisplay;

namespace platform::x11 {

class MonitorWatch : public QObject {
public:
    explicit MonitorWatch(std::function<void()> onChange);
    ~MonitorWatch() override;

    bool isWatching() const { return display_ != nullptr; }
    const std::vector<Monitor>& monitors() const { return monitors_; }

private:
    void dispatch();
    void changed();
    std::vector<Monitor> read();

    ::_XDisplay* display_ = nullptr;
    int randrEvent_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> onChange_;
    std::vector<Monitor> monitors_;
    std::set<unsigned long> clients_;  // the windows whose property changes are selected
    bool queued_ = false;
};

}  // namespace platform::x11
