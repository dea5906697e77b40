// A 60 Hz tick on Qt's precise timer: each shot is scheduled for its own deadline on the steady
// clock (k / 60 s after the start), so rounding to whole milliseconds never drifts the rate, and
// a late shot does not cause a burst: the next deadline moves past "now". The callback gets the
// steady clock's time in seconds. A stopped ticker has no timer pending: no wakeups at all.
#pragma once

#include <functional>

#include <QObject>
#include <QTimer>

namespace swishy {

class FrameTicker : public QObject {
public:
    static constexpr double interval = 1.0 / 60;  // seconds

    explicit FrameTicker(QObject* parent = nullptr);

    // Called on each tick with the steady clock's time (seconds).
    std::function<void(double)> onTick;

    void start();  // no-op when running
    void stop();
    bool isActive() const { return active_; }

    // Seconds on the steady clock.
    static double now();

private:
    void fire();
    void scheduleNext(double now);

    QTimer timer_;
    double deadline_ = 0;
    bool active_ = false;
};

}  // namespace swishy
