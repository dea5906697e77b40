#include "platform/desktop/x11/X11Input.h"

#include <QWindow>

#include <cmath>

#include "platform/desktop/x11/InputMonitor.h"
#include "platform/desktop/x11/X11Desktop.h"

namespace platform::x11 {

namespace {

// Reads the cache that raw events keep; asks the server only about what they made stale.
class EventInputSource : public InputSource {
public:
    EventInputSource(std::unique_ptr<InputMonitor> monitor, QWindow& window)
        : monitor_(std::move(monitor)), window_(window) {
        monitor_->onActivity = [this] {
            if (onActivity) onActivity();
        };
        monitor_->watch(&window);
    }

    InputRecord read() override {
        // The readings are relative to the window: a moved window makes them stale.
        if (window_.geometry() != frame_) {
            frame_ = window_.geometry();
            monitor_->invalidate();
        }
        return recordOf(monitor_->sample(window_.winId()), window_);
    }
    bool steady() const override { return monitor_->steady(); }
    void sleep() override { monitor_->sleep(); }
    bool latchesPresses() const override { return true; }

private:
    std::unique_ptr<InputMonitor> monitor_;
    QWindow& window_;
    QRect frame_;  // the window's frame when the input was last read
};

// Two round trips on every read.
class PolledInputSource : public InputSource {
public:
    explicit PolledInputSource(QWindow& window) : window_(window) {}

    InputRecord read() override {
        InputState reading = x11_.queryPointer(window_.winId()).value_or(InputState{});
        reading.space = x11_.spaceDown();
        return recordOf(reading, window_);
    }

private:
    X11Desktop x11_;
    QWindow& window_;
};

}  // namespace

InputRecord recordOf(const InputState& reading, const QWindow& window) {
    const double dpr = window.devicePixelRatio();
    const int widthPx = int(std::lround(window.width() * dpr));
    const int heightPx = int(std::lround(window.height() * dpr));
    InputRecord record;
    record.pointerInWindow =
        reading.sameScreen && reading.x >= 0 && reading.x < widthPx && reading.y >= 0 && reading.y < heightPx;
    record.pointer = {reading.x / dpr, double(window.height()) - reading.y / dpr};
    record.secondary = reading.secondary;
    record.alt = reading.alt;
    record.space = reading.space;
    return record;
}

std::unique_ptr<InputSource> openInputSource(QWindow& window) {
    if (!X11Desktop().available()) return nullptr;
    auto monitor = std::make_unique<InputMonitor>();
    if (monitor->available()) return std::make_unique<EventInputSource>(std::move(monitor), window);
    return std::make_unique<PolledInputSource>(window);
}

}  // namespace platform::x11
