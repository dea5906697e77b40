#include "main/app/FrameTicker.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace swishy {

FrameTicker::FrameTicker(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { fire(); });
}

double FrameTicker::now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void FrameTicker::start() {
    if (active_) return;
    active_ = true;
    const double t = now();
    deadline_ = t;
    scheduleNext(t);
}

void FrameTicker::stop() {
    active_ = false;
    timer_.stop();
}

void FrameTicker::fire() {
    if (!active_) return;
    const double t = now();
    if (onTick) onTick(t);
    // The callback may have stopped (or stopped and restarted) the ticker.
    if (active_ && !timer_.isActive()) scheduleNext(now());
}

void FrameTicker::scheduleNext(double t) {
    deadline_ += interval;
    if (deadline_ <= t) deadline_ = t + interval;  // late: skip the missed ticks
    const int ms = std::max(0, int(std::ceil((deadline_ - t) * 1000)));
    timer_.start(ms);
}

}  // namespace swishy
