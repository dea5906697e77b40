#include "platform/desktop/FrameTicker.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace platform {

// The one timer behind every running ticker of the process (main thread only).
class FrameClock : public QObject {
public:
    static FrameClock* instance(bool create) {
        static QPointer<FrameClock> clock;
        if (!clock && create) clock = new FrameClock(QCoreApplication::instance());  // goes with the application
        return clock;
    }

    void add(FrameTicker* ticker) {
        const auto at = std::lower_bound(tickers_.begin(), tickers_.end(), ticker,
                                         [](const FrameTicker* a, const FrameTicker* b) { return a->order_ < b->order_; });
        tickers_.insert(at, ticker);
        if (!timer_.isActive() && !dispatching_) schedule(FrameTicker::now(), true);
    }

    bool tickNow(double t) {
        if (tickers_.empty() || dispatching_ || t - lastFire_ < FrameTicker::interval / 2) return false;
        timer_.stop();
        fire(t);
        return true;
    }

    void remove(FrameTicker* ticker) {
        tickers_.erase(std::remove(tickers_.begin(), tickers_.end(), ticker), tickers_.end());
        if (tickers_.empty()) timer_.stop();
    }

private:
    explicit FrameClock(QObject* parent) : QObject(parent) {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] { fire(FrameTicker::now()); });
    }

    void fire(double t) {
        lastFire_ = t;
        // Tickers started by a callback wait for the next interval; stopped ones are skipped.
        due_ = tickers_;
        dispatching_ = true;
        for (FrameTicker* ticker : due_) {
            if (std::find(tickers_.begin(), tickers_.end(), ticker) == tickers_.end()) continue;
            if (ticker->onTick) ticker->onTick(t);
        }
        dispatching_ = false;
        if (!tickers_.empty()) schedule(FrameTicker::now(), false);
    }

    void schedule(double t, bool fresh) {
        if (fresh) {
            deadline_ = FrameTicker::nextGridPoint(t);
        } else {
            deadline_ += FrameTicker::interval;
            if (deadline_ <= t) deadline_ = FrameTicker::nextGridPoint(t);  // late: skip the missed ticks
        }
        timer_.start(std::max(0, int(std::ceil((deadline_ - t) * 1000))));
    }

    QTimer timer_;
    std::vector<FrameTicker*> tickers_;  // running, in creation order
    std::vector<FrameTicker*> due_;
    double deadline_ = 0;
    double lastFire_ = -1e9;
    bool dispatching_ = false;
};

namespace {
long long nextOrder = 0;
}  // namespace

FrameTicker::FrameTicker(QObject* parent) : QObject(parent), order_(nextOrder++) {}

FrameTicker::~FrameTicker() { stop(); }

double FrameTicker::now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double FrameTicker::nextGridPoint(double t) { return (std::floor(t / interval) + 1) * interval; }

bool FrameTicker::tickNow(double t) {
    FrameClock* clock = FrameClock::instance(false);
    return clock && clock->tickNow(t);
}

void FrameTicker::start() {
    if (active_) return;
    FrameClock* clock = FrameClock::instance(true);
    if (!clock) return;
    active_ = true;
    clock->add(this);
}

void FrameTicker::stop() {
    if (!active_) return;
    active_ = false;
    if (FrameClock* clock = FrameClock::instance(false)) clock->remove(this);
}

}  // namespace platform
