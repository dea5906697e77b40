#include "platform/desktop/x11/X11OverlaySurface.h"

#include <QEvent>
#include <QExposeEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "platform/desktop/Services.h"
#include "platform/desktop/WaylandSession.h"
#include "platform/desktop/x11/InputCatcher.h"
#include "platform/desktop/x11/MonitorWatch.h"
#include "platform/desktop/x11/SelectionWatch.h"
#include "platform/desktop/x11/X11Desktop.h"
#include "platform/desktop/x11/X11Input.h"

namespace platform::x11 {

namespace {

// The smallest part of `area` of the image holding every pixel that is not fully clear.
PixelRect drawnBounds(const QImage& image, const PixelRect& area) {
    auto row = [&](int y) { return reinterpret_cast<const quint32*>(image.constScanLine(y)) + area.x; };
    auto rowDrawn = [&](int y) {
        const quint32* p = row(y);
        return std::any_of(p, p + area.width, [](quint32 v) { return v != 0; });
    };
    int top = area.y, bottom = area.y + area.height;
    while (top < bottom && !rowDrawn(top)) ++top;
    while (bottom > top && !rowDrawn(bottom - 1)) --bottom;
    if (top == bottom) return {};
    int left = area.width, right = 0;
    for (int y = top; y < bottom; ++y) {
        const quint32* p = row(y);
        for (int x = 0; x < left; ++x)
            if (p[x]) {
                left = x;
                break;
            }
        for (int x = area.width - 1; x >= right; --x)
            if (p[x]) {
                right = x + 1;
                break;
            }
    }
    return {area.x + left, top, right - left, bottom - top};
}

PointerButton buttonOf(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton: return PointerButton::Left;
    case Qt::MiddleButton: return PointerButton::Middle;
    case Qt::RightButton: return PointerButton::Right;
    default: return PointerButton::Other;
    }
}

}  // namespace

// Qt's window for the surface: its events become the surface's, nothing is painted by Qt.
class X11OverlaySurface::Window : public QWindow {
public:
    explicit Window(X11OverlaySurface& owner) : owner_(owner) {
        setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
        setSurfaceType(QSurface::RasterSurface);
        QSurfaceFormat format;
        format.setAlphaBufferSize(8);  // an ARGB visual: clear where nothing is drawn
        setFormat(format);
        setProperty("_q_showWithoutActivating", true);
        setTitle(QStringLiteral("Swishy"));
    }

protected:
    bool event(QEvent* event) override {
        switch (event->type()) {
        case QEvent::Close:
            event->ignore();  // it lives until the program ends
            return true;
        case QEvent::Expose:
            if (isExposed()) owner_.exposed();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            PointerEvent e;
            e.kind = event->type() == QEvent::MouseButtonPress     ? PointerEvent::Kind::Press
                     : event->type() == QEvent::MouseButtonRelease ? PointerEvent::Kind::Release
                                                                   : PointerEvent::Kind::Motion;
            e.x = mouse->position().x();
            e.y = mouse->position().y();
            e.button = buttonOf(mouse->button());
            owner_.pointer(e);
            return true;
        }
        case QEvent::Enter:
        case QEvent::Leave: {
            PointerEvent e;
            e.kind = event->type() == QEvent::Enter ? PointerEvent::Kind::Enter : PointerEvent::Kind::Leave;
            if (event->type() == QEvent::Enter) {
                const QPointF at = static_cast<QEnterEvent*>(event)->position();
                e.x = at.x();
                e.y = at.y();
            }
            owner_.pointer(e);
            return true;
        }
        default: return QWindow::event(event);
        }
    }

private:
    X11OverlaySurface& owner_;
};

std::unique_ptr<X11OverlaySurface> X11OverlaySurface::open(std::string* whyNot) {
    std::unique_ptr<X11OverlaySurface> surface(new X11OverlaySurface);
    if (!surface->x11_->available()) {
        if (whyNot) *whyNot = "Qt is not on an X11 display with the XFixes extension";
        return nullptr;
    }
    return surface;
}

X11OverlaySurface::X11OverlaySurface() : window_(std::make_unique<Window>(*this)), x11_(std::make_unique<X11Desktop>()) {
    // The native window now, so that its hints are in place before it is mapped.
    window_->create();
    if (!x11_->available()) return;
    x11_->setInitialStates(window_->winId(), false);
    x11_->setClearBackground(window_->winId());
    clearOnServer_ = true;
    if (!isWaylandSession()) catcher_ = InputCatcher::create(*window_);
    // The watch goes first, so that no change slips in between a check and the watching.
    if (!isWaylandSession()) {
        compositorWatch_ = std::make_unique<SelectionWatch>("_NET_WM_CM_S", [this] { followCompositor(); });
        followCompositor();
    }
    monitorWatch_ = std::make_unique<MonitorWatch>([this] {
        if (onMonitorsChanged) onMonitorsChanged();
    });
}

X11OverlaySurface::~X11OverlaySurface() {
    compositorWatch_.reset();
    monitorWatch_.reset();
    catcher_.reset();
    window_.reset();  // before the X11 requests it might still make
}

unsigned long X11OverlaySurface::nativeWindow() const { return static_cast<unsigned long>(window_->winId()); }

bool X11OverlaySurface::sharesFrameBuffer() const { return x11_->sharesFrameBuffer(); }

unsigned long X11OverlaySurface::inputWindow() const { return catcher_ ? catcher_->window() : nativeWindow(); }

SurfaceCapabilities X11OverlaySurface::capabilities() const {
    SurfaceCapabilities c;
    c.eventsWaitForFrames = fd() >= 0;
    return c;
}

int X11OverlaySurface::fd() const { return catcher_ ? catcher_->fd() : -1; }

void X11OverlaySurface::dispatch() {
    if (!catcher_ || closed_) return;
    catcher_->dispatch();
    if (catcher_->failed()) {
        // The server went away (Qt's own connection ends the program too, but not from here).
        closed_ = true;
        if (onClosed) onClosed("the X server closed the connection");
    }
}

bool X11OverlaySurface::hasQueuedEvents() const { return catcher_ && !closed_ && catcher_->hasQueuedEvents(); }

bool X11OverlaySurface::isAlive() const { return !closed_; }

void X11OverlaySurface::releasePointer() {
    if (catcher_) catcher_->releasePointer();
}

std::vector<Monitor> X11OverlaySurface::monitors() const {
    if (!monitorWatch_) return {};
    // The X server counts device pixels; the shell places the window in Qt's logical ones, which
    // are fewer where Qt scales (QT_SCALE_FACTOR).
    std::vector<Monitor> list = monitorWatch_->monitors();
    const double s = scale();
    if (s != 1) {
        auto logical = [s](const PixelRect& r) {
            return PixelRect{int(std::lround(r.x / s)), int(std::lround(r.y / s)), int(std::lround(r.width / s)),
                             int(std::lround(r.height / s))};
        };
        for (Monitor& m : list) {
            m.geometry = logical(m.geometry);
            m.workArea = logical(m.workArea);
        }
    }
    return list;
}

double X11OverlaySurface::scale() const { return window_->devicePixelRatio(); }

PixelRect X11OverlaySurface::devicePixels() const {
    const double s = scale();
    return {0, 0, int(std::lround(frame_.width * s)), int(std::lround(frame_.height * s))};
}

void X11OverlaySurface::setLevel(SurfaceLevel level) {
    level_ = level;
    if (!shown_)
        x11_->setInitialStates(window_->winId(), level == SurfaceLevel::Floating);
    else
        x11_->requestLayer(window_->winId(), level == SurfaceLevel::Floating);
}

void X11OverlaySurface::place(const PixelRect& workArea) {
    if (workArea == frame_) return;
    frame_ = workArea;
    window_->setGeometry(workArea.x, workArea.y, workArea.width, workArea.height);
    x11_->flush();
}

void X11OverlaySurface::show() {
    const bool first = !shown_;
    shown_ = true;
    window_->show();
    window_->raise();
    if (first) x11_->requestAllDesktops(window_->winId());
    x11_->flush();
}

void X11OverlaySurface::exposed() {
    if (!mapped_) {
        mapped_ = true;
        if (catcher_) {
            x11_->setInputShape(window_->winId(), {});  // every click goes to the catcher or through
            catcher_->attach();
        }
        sendRegion();
    }
    // Nothing of the window is kept by the server: the whole frame again (also the first).
    if (onConfigure) onConfigure();
}

void X11OverlaySurface::setInputRegion(const std::vector<PixelRect>& deviceRects) {
    region_ = deviceRects;
    if (mapped_) sendRegion();
}

void X11OverlaySurface::sendRegion() {
    if (regionSent_ && region_ == sentRegion_) return;
    x11_->setInputShape(inputWindow(), region_);
    sentRegion_ = region_;
    regionSent_ = true;
}

void X11OverlaySurface::commitState() { x11_->flush(); }

void X11OverlaySurface::present(const std::vector<PixelRect>& logicalAreas, const DrawFunction& draw) {
    if (!mapped_) return;
    const PixelRect whole = devicePixels();
    if (whole.isEmpty()) return;
    if (buffer_.width() != whole.width || buffer_.height() != whole.height) {
        buffer_ = QImage();  // the old one goes before the new one is made
        buffer_ = x11_->frameBuffer(whole.width, whole.height);
        // A new shared segment is all zeros (clear) already.
        if (!x11_->sharesFrameBuffer()) buffer_.fill(Qt::transparent);
        if (shaped_) restartShape();
    }
    buffer_.setDevicePixelRatio(scale());
    const double s = scale();
    std::vector<PixelRect> areas;
    areas.reserve(logicalAreas.size());
    for (const PixelRect& a : logicalAreas) {
        const PixelRect area = whole.intersected(a.scaledOut(s));
        if (area.isEmpty()) continue;
        draw(buffer_, area);
        areas.push_back(area);
    }
    if (shaped_) {
        for (const PixelRect& a : areas) drawn_.read(buffer_, a);
        // These go out with the frame below: what it no longer draws is hidden before it is put
        // clear (which shows black), what it newly draws is uncovered for it to fill.
        x11_->changeBoundingShape(window_->winId(), X11Desktop::ShapeChange::Remove, drawn_.takeRemovals());
        x11_->changeBoundingShape(window_->winId(), X11Desktop::ShapeChange::Add, drawn_.takeAdditions());
    }
    // The first frame after mapping: the server shows the window clear already, so only the
    // parts that draw something go out (the toy, not megabytes of clear pixels).
    if (clearOnServer_) {
        clearOnServer_ = false;
        for (PixelRect& a : areas) a = drawnBounds(buffer_, a);
        std::erase_if(areas, [](const PixelRect& a) { return a.isEmpty(); });
    }
    const int stride = int(buffer_.bytesPerLine());
    for (const PixelRect& a : areas)
        x11_->putImage(window_->winId(), buffer_.constBits() + std::size_t(a.y) * stride + std::size_t(a.x) * 4, a.width,
                       a.height, stride, a.x, a.y);
    x11_->flush();
}

void X11OverlaySurface::followCompositor() { setShaped(!x11_->compositorRunning()); }

void X11OverlaySurface::setShaped(bool shaped) {
    if (shaped == shaped_) return;
    shaped_ = shaped;
    if (shaped) {
        if (!shapedReported_) {
            shapedReported_ = true;
            services().log->line(
                "swishy: no compositing manager is running, so the overlay shows only the toy's own pixels, "
                "with hard edges; start one (for example picom or xcompmgr) for soft edges");
        }
        restartShape();
    } else {
        x11_->clearBoundingShape(window_->winId());
        if (!mapped_) {
            x11_->setClearBackground(window_->winId());
            clearOnServer_ = true;
        }
    }
    // Every pixel again: the shape has to learn the whole frame, and a compositor that has just
    // started gets a complete one.
    if (mapped_ && onConfigure) onConfigure();
}

void X11OverlaySurface::restartShape() {
    // Nothing shows until the next frame has drawn it.
    const PixelRect whole = devicePixels();
    drawn_.reset(whole.width, whole.height);
    x11_->changeBoundingShape(window_->winId(), X11Desktop::ShapeChange::Set, {});
    // Where the shape grows ahead of the frame that fills it, the screen keeps what it showed
    // rather than flashing black.
    x11_->clearBackground(window_->winId());
    clearOnServer_ = false;  // what a window without a background shows when mapped is anyone's guess
}

std::unique_ptr<InputSource> X11OverlaySurface::openInput() { return x11::openInputSource(*window_); }

}  // namespace platform::x11
