#include "main/app/Presenter.h"

#include <QAbstractEventDispatcher>
#include <QRect>
#include <QSocketNotifier>

#include <cmath>

#include "platform/core/StartupTrace.h"
#include "platform/desktop/InputSource.h"
#include "platform/desktop/SurfacePointerInput.h"
#include "platform/render/Renderer.h"
#include "platform/scene/Scene.h"

namespace swishy {

namespace {

// The fastest monitor refresh (Hz) that the frames follow where the compositor paces them.
constexpr double kFastestFollowedRefresh = 70;

// The areas, each drawn once: those that overlap or touch merged into their bounding box.
std::vector<platform::PixelRect> merged(const std::vector<platform::PixelRect>& areas) {
    std::vector<platform::Rect> rects;
    rects.reserve(areas.size());
    for (const platform::PixelRect& a : areas)
        rects.push_back({double(a.x), double(a.y), double(a.width), double(a.height)});
    std::vector<platform::PixelRect> out;
    for (const platform::Rect& r : platform::mergeTouching(std::move(rects)))
        out.push_back({int(r.minX()), int(r.minY()), int(r.width()), int(r.height())});
    return out;
}

}  // namespace

Presenter::Presenter(std::unique_ptr<platform::Surface> surface)
    : surface_(std::move(surface)), capabilities_(surface_->capabilities()) {
    input_ = surface_->openInput();
    if (!input_) {
        auto own = std::make_unique<platform::SurfacePointerInput>();
        surfaceInput_ = own.get();
        input_ = std::move(own);
    }
    // Where the tick sees every right press, a right press on the toy is not a second bounce.
    router.rightPressBounces = !input_->latchesPresses();

    ticker_.onTick = [this](double t) { frame(t); };
    // The shell's refit draws the whole surface again; without one, the presenter does.
    surface_->onConfigure = [this] {
        if (onConfigure)
            onConfigure();
        else
            invalidateAll();
    };
    surface_->onFrameDone = [this] {
        awaitingFrame_ = false;
        // The compositor is ready for the next frame: on a monitor of about 60 Hz it runs now,
        // the pointer tick with it, in this wakeup instead of the timer's own. A faster monitor
        // would take more than 60 frames a second (or, near 120 Hz, one every 8 or 17 ms): the
        // timer keeps them at 60 there.
        const double hz = surface_->refreshRate();
        if (ticker_.isActive() && hz > 0 && hz < kFastestFollowedRefresh)
            platform::FrameTicker::tickNow(platform::FrameTicker::now());
        presentPending();  // what waited, where no frame ran
    };
    surface_->onPointer = [this](const platform::PointerEvent& e) { pointer(e); };
    surface_->onKey = [this](const platform::KeyEvent& e) {
        if (keyGrab) keyGrab(e);
    };
    surface_->onClosed = [this](const std::string& why) {
        ticker_.stop();
        if (notifier_) notifier_->setEnabled(false);
        if (onClosed) onClosed(why);
    };
    if (surface_->fd() < 0) return;  // its events come through Qt's own loop
    notifier_ = std::make_unique<QSocketNotifier>(surface_->fd(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { surface_->dispatch(); });
    // Events the connection's library has read already leave nothing on the socket to wake the
    // notifier: handled before the loop sleeps, or a press or the last motion of a drag waits
    // for the next event.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (surface_->isAlive() && surface_->hasQueuedEvents()) surface_->dispatch();
        });
    // What arrived while the shell was being built (the first configure) is handled on the
    // event loop's first turn.
    QMetaObject::invokeMethod(this, [this] { surface_->dispatch(); }, Qt::QueuedConnection);
}

Presenter::~Presenter() {
    ticker_.stop();
    notifier_.reset();
}

platform::Size Presenter::size() const { return {double(surface_->width()), double(surface_->height())}; }

void Presenter::place(const platform::PixelRect& workArea) {
    surface_->place(workArea);
    surface_->show();
}

void Presenter::setFloating(bool floating) {
    surface_->setLevel(floating ? platform::SurfaceLevel::Floating : platform::SurfaceLevel::Desktop);
    surface_->show();
}

std::vector<platform::PixelRect> Presenter::wholeSurface() const {
    const double s = surface_->scale();
    return {{0, 0, int(std::lround(surface_->width() * s)), int(std::lround(surface_->height() * s))}};
}

platform::Point Presenter::scenePoint(double x, double y) const {
    const platform::Scene* s = scene();
    return {x, (s ? s->size().height : double(surface_->height())) - y};
}

void Presenter::setInputRegion(std::vector<platform::PixelRect> rects) {
    if (regionSent_ && rects == region_) return;
    region_ = std::move(rects);
    regionSent_ = true;
    surface_->setInputRegion(region_);
    // Goes out with the frame about to be presented when there is one, else on its own at once.
    if (pending_.empty() || awaitingFrame_ || !surface_->isConfigured()) surface_->commitState();
}

void Presenter::startFrames() {
    if (!isPaused()) runFrames(true);
}

void Presenter::stopFrames() { runFrames(false); }

void Presenter::pausedChanged(bool paused) { runFrames(!paused); }

void Presenter::runFrames(bool run) {
    if (run)
        ticker_.start();
    else
        ticker_.stop();
    // Between frames the connection wakes the loop; while they run, each frame reads it first.
    // What arrived meanwhile stays readable: the notifier, on again, sees it at once.
    if (readsAtFrames() && surface_->isAlive()) notifier_->setEnabled(!ticker_.isActive());
}

void Presenter::frameStarting() {
    if (readsAtFrames() && surface_->isAlive()) surface_->dispatch();
}

void Presenter::invalidateAll() {
    if (!surface_->isConfigured()) return;
    if (const platform::Scene* s = scene()) {
        dirty_.reset();
        dirty_.update(*s);  // remembered as drawn: the whole surface is drawn now
    }
    pending_.assign(1, {0, 0, surface_->width(), surface_->height()});
    // A configure may drop the frame callback in flight (KWin unmaps on a layer change).
    awaitingFrame_ = false;
    presentPending();
}

void Presenter::setPicture(const QImage& picture, const QPoint& at) {
    auto place = [this] {
        if (!picture_.isNull())
            pending_.push_back({pictureAt_.x(), pictureAt_.y(), int(picture_.deviceIndependentSize().width()) + 1,
                                int(picture_.deviceIndependentSize().height()) + 1});
    };
    place();  // where the old one was
    picture_ = picture;
    pictureAt_ = at;
    place();
    presentPending();
}

void Presenter::render() {
    if (const platform::Scene* s = scene(); s && surface_->isConfigured()) {
        for (const platform::Rect& r : dirty_.update(*s)) {
            const QRect local = platform::toDeviceRect(r, s->size());
            if (!local.isEmpty()) pending_.push_back({local.x(), local.y(), local.width(), local.height()});
        }
    }
    // Before the frame goes out: an input region the shell changes there travels with it.
    if (afterFrame) afterFrame();
    presentPending();
}

void Presenter::presentPending() {
    const platform::Scene* s = scene();
    if (!s || pending_.empty() || awaitingFrame_ || !surface_->isConfigured()) return;
    painter_.beginFrame();
    surface_->present(merged(pending_), [this, s](QImage& buffer, const platform::PixelRect& a) {
        const QRect area(a.x, a.y, a.width, a.height);
        painter_.drawInto(buffer, *s, area);
        if (!picture_.isNull()) platform::FramePainter::drawPicture(buffer, picture_, pictureAt_, area);
    });
    pending_.clear();
    awaitingFrame_ = capabilities_.framesPacedByCompositor;
    if (!mapped_) {
        mapped_ = true;
        platform::traceFirstFrame("swishy");
    }
}

void Presenter::pointer(const platform::PointerEvent& e) {
    const platform::Point p = scenePoint(e.x, e.y);
    if (surfaceInput_) surfaceInput_->feed(e.kind, e.button, p);
    if (pointerGrab) {
        pointerGrab(e);
        return;
    }
    if (platform::Scene* s = scene()) router.route(*s, e, p);
}

}  // namespace swishy
