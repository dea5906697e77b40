// SPDX-License-Identifier: MIT
// A 60 Hz tick on Qt's precise timer. Every ticker of the process fires on one common grid,
// the whole multiples of 1/60 s on the steady clock, from one shared timer: the view's frames and
// the pointer-tracking tick wake the process once per interval, not twice, and always in the
// same order (the order the tickers were made in). Each shot is scheduled for its own deadline,
// so rounding to whole milliseconds never drifts the rate, and a late shot does not cause a
// burst: the next deadline moves past "now". A ticker started while stopped fires at the next
// grid point, within one interval. The callback gets the steady clock's time in seconds. While
// no ticker runs, no timer is pending: no wakeups at all. Where a compositor says when it has
// shown a frame, tickNow() fires the tickers then, so that its answer and the tick share one
// wakeup: the ticks then follow the display's own rate.
#pragma once

#include <functional>

#include <QObject>

namespace platform {

class FrameTicker : public QObject {
public:
    static constexpr double interval = 1.0 / 60;  // seconds

    explicit FrameTicker(QObject* parent = nullptr);
    ~FrameTicker() override;

    // Called on each tick with the steady clock's time (seconds).
    std::function<void(double)> onTick;

    void start();  // no-op when running
    void stop();
    bool isActive() const { return active_; }

    // Seconds on the steady clock.
    static double now();

    // The first grid point strictly after `t` (seconds on the steady clock).
    static double nextGridPoint(double t);

    // The display has just taken a frame, at `t` (steady clock): every running ticker fires now,
    // from this wakeup, rather than from the timer's own a few milliseconds on; unless the last
    // tick was less than half an interval ago (this frame is that tick's), or no ticker runs.
    // The timer stays on its grid behind, for when the display stops answering. Whether they
    // fired.
    static bool tickNow(double t);

private:
    friend class FrameClock;
    long long order_;  // creation order: the order tickers fire in within one interval
    bool active_ = false;
};

}  // namespace platform
