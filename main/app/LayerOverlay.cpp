#include "main/app/LayerOverlay.h"

#include <QAbstractEventDispatcher>
#include <QImage>
#include <QRect>
#include <QSocketNotifier>

#include "platform/desktop/LayerSurface.h"
#include "platform/desktop/wayland/SurfacePointerInput.h"
#include "platform/render/Renderer.h"
#include "platform/scene/Scene.h"

namespace swishy {

namespace {

using platform::LayerSurface;
using platform::PointerEvent;

}  // namespace

LayerOverlay::LayerOverlay(std::unique_ptr<LayerSurface> surface)
    : surface_(std::move(surface)), input_(std::make_shared<platform::wayland::SurfacePointerInput>()) {
    ticker_.onTick = [this](double t) { frame(t); };
    surface_->onConfigure = [this] {
        if (onConfigure) onConfigure();
        invalidateAll();
    };
    surface_->onFrameDone = [this] {
        awaitingFrame_ = false;
        presentPending();
    };
    surface_->onPointer = [this](const PointerEvent& e) { pointer(int(e.kind), e.x, e.y, e.button); };
    surface_->onClosed = [this](const std::string& why) {
        ticker_.stop();
        notifier_->setEnabled(false);
        if (onClosed) onClosed(why);
    };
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

LayerOverlay::~LayerOverlay() {
    ticker_.stop();
    notifier_.reset();
}

platform::Size LayerOverlay::size() const { return {double(surface_->width()), double(surface_->height())}; }
bool LayerOverlay::isConfigured() const { return surface_->isConfigured(); }
int LayerOverlay::bufferCount() const { return surface_->bufferCount(); }
void LayerOverlay::place(const platform::PixelRect& workArea) { surface_->place(workArea); }
platform::PixelRect LayerOverlay::frameOnScreen() const { return surface_->frameOnScreen(); }
bool LayerOverlay::showsOnlyInputRegion() const { return surface_->showsOnlyInputRegion(); }

void LayerOverlay::setFloating(bool floating) {
    surface_->setLayer(floating ? LayerSurface::Layer::Top : LayerSurface::Layer::Bottom);
}

bool LayerOverlay::isFloating() const { return surface_->layer() == LayerSurface::Layer::Top; }

std::vector<platform::PixelRect> LayerOverlay::wholeSurface() const {
    return {{0, 0, surface_->width(), surface_->height()}};
}

void LayerOverlay::setInputRegion(std::vector<platform::PixelRect> rects) {
    if (regionSent_ && rects == region_) return;
    region_ = std::move(rects);
    regionSent_ = true;
    surface_->setInputRegion(region_);
    // Goes out with the frame about to be presented when there is one, else on its own at once.
    if (pending_.empty() || awaitingFrame_ || !surface_->isConfigured()) surface_->commitState();
}

void LayerOverlay::startFrames() {
    if (!isPaused()) ticker_.start();
}

void LayerOverlay::stopFrames() { ticker_.stop(); }

void LayerOverlay::pausedChanged(bool paused) {
    if (paused)
        ticker_.stop();
    else
        ticker_.start();
}

void LayerOverlay::invalidateAll() {
    if (!surface_->isConfigured()) return;
    if (const platform::Scene* s = scene()) {
        dirty_.reset();
        dirty_.update(*s);  // remembered as drawn: the whole surface is drawn now
    }
    pending_ = wholeSurface();
    // A configure may drop the frame callback in flight (KWin unmaps on a layer change).
    awaitingFrame_ = false;
    presentPending();
}

void LayerOverlay::setPicture(const QImage& picture, const QPoint& at) {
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

void LayerOverlay::render() {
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

void LayerOverlay::presentPending() {
    const platform::Scene* s = scene();
    if (!s || pending_.empty() || awaitingFrame_ || !surface_->isConfigured()) return;
    painter_.beginFrame();
    surface_->present(pending_, [this, s](QImage& buffer, const platform::PixelRect& a) {
        const QRect area(a.x, a.y, a.width, a.height);
        painter_.drawInto(buffer, *s, area);
        if (!picture_.isNull()) platform::FramePainter::drawPicture(buffer, picture_, pictureAt_, area);
    });
    pending_.clear();
    awaitingFrame_ = surface_->pacesFrames();
    mapped_ = true;
    ++presents_;
}

void LayerOverlay::pointer(int kindValue, double x, double y, int button) {
    const auto kind = PointerEvent::Kind(kindValue);
    input_->feed({kind, x, y, button}, double(surface_->height()));
    // Buttons come without a position: the last enter or motion tells where they are.
    if (kind == PointerEvent::Kind::Enter || kind == PointerEvent::Kind::Motion) {
        lastX_ = x;
        lastY_ = y;
    }
    x = lastX_;
    y = lastY_;
    if (pointerGrab) {
        pointerGrab(kindValue, x, y, button);
        return;
    }
    platform::Scene* s = scene();
    if (!s) return;
    const platform::Point p{x, double(surface_->height()) - y};
    switch (kind) {
    case PointerEvent::Kind::Press:
        if (button == 1) {
            leftDown_ = true;
            s->mouseDown(p);
        } else if (button == 3) {
            if (!(takesRightPress && takesRightPress(p, x, y))) s->rightMouseDown(p);
        } else {
            s->otherMouseDown(p);
        }
        break;
    case PointerEvent::Kind::Motion:
        if (leftDown_) s->mouseDragged(p);
        break;
    case PointerEvent::Kind::Release:
        if (button == 1 && leftDown_) {
            leftDown_ = false;
            s->mouseUp(p);
        }
        break;
    case PointerEvent::Kind::Enter:
    case PointerEvent::Kind::Leave:
        break;
    }
}

}  // namespace swishy
