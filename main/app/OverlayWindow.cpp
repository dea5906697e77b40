#include "main/app/OverlayWindow.h"

#include <QBackingStore>
#include <QCloseEvent>
#include <QEvent>
#include <QImage>
#include <QRegion>
#include <QResizeEvent>
#include <QWindow>

#include <cmath>

#include "platform/desktop/Services.h"
#include "platform/desktop/WindowSystem.h"

namespace swishy {

namespace {

// A logical rectangle in device pixels, grown to whole pixels.
PixelRect devicePixels(const QRect& r, double dpr) {
    const int x0 = int(std::floor(r.x() * dpr)), y0 = int(std::floor(r.y() * dpr));
    const int x1 = int(std::ceil((r.x() + r.width()) * dpr)), y1 = int(std::ceil((r.y() + r.height()) * dpr));
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

OverlayWindow::OverlayWindow(const QRect& frame) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);  // an ARGB visual: clear where nothing is drawn
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Swishy"));
    setGeometry(frame);

    // Create the native window now, so that its hints are set while it is still unmapped.
    nativeId_ = static_cast<unsigned long>(winId());
    QWindow* handle = windowHandle();
    surface_ = handle ? platform::openOverlaySurface(*handle) : std::make_unique<platform::NullSurface>();
    surface_->setInitialLevel(platform::SurfaceLevel::Desktop);
    if (handle) handle->installEventFilter(this);

    // Shaped while no compositor runs.
    if (surface_->followsCompositor()) {
        surface_->onCompositorChange = [this] { followCompositor(); };
        followCompositor();
    }
}

OverlayWindow::~OverlayWindow() {
    if (QWindow* handle = windowHandle()) handle->removeEventFilter(this);
}

void OverlayWindow::followCompositor() {
    if (!surface_->followsCompositor()) return;
    setSurfaceMode(surface_->compositorRunning() ? SurfaceMode::Translucent : SurfaceMode::Shaped);
}

void OverlayWindow::setSurfaceMode(SurfaceMode mode) {
    if (mode == mode_) return;
    mode_ = mode;
    if (mode == SurfaceMode::Shaped) {
        if (!shapedReported_) {
            shapedReported_ = true;
            platform::services().log->line(
                "swishy: no compositing manager is running, so the overlay shows only the toy's own pixels, "
                "with hard edges; start one (for example picom or xcompmgr) for soft edges");
        }
        restartShape();
    } else {
        surface_->clearBoundingShape();
    }
    // Every pixel again: the shape has to learn the whole frame, and a compositor that has just
    // started gets a complete one.
    if (contentView_) contentView_->update();
    update();
}

QSize OverlayWindow::devicePixelSize() const {
    const double dpr = devicePixelRatioF();
    return {int(std::lround(width() * dpr)), int(std::lround(height() * dpr))};
}

void OverlayWindow::restartShape() {
    // Nothing shows until the next paint has drawn it.
    const QSize size = devicePixelSize();
    drawn_.reset(size.width(), size.height());
    surface_->changeBoundingShape(platform::OverlaySurface::ShapeChange::Set, {});
    // Where the shape grows ahead of the frame that fills it, the screen keeps what it showed
    // rather than flashing black.
    surface_->clearBackground();
}

void OverlayWindow::contentPainted(const QRegion& area) {
    if (mode_ != SurfaceMode::Shaped) return;
    const QImage* frame = nullptr;
    if (frameSource) {
        frame = frameSource();
    } else if (QBackingStore* store = backingStore()) {
        frame = dynamic_cast<const QImage*>(store->paintDevice());
    }
    if (!frame) return;
    const double dpr = devicePixelRatioF();
    for (const QRect& r : area) drawn_.read(*frame, devicePixels(r, dpr));
    // This runs before Qt sends the new frame to the server, and the changes travel with it:
    // what the frame no longer draws is hidden before it is put clear (which shows black), what
    // it newly draws is uncovered for it to fill.
    surface_->changeBoundingShape(platform::OverlaySurface::ShapeChange::Remove, drawn_.takeRemovals());
    surface_->changeBoundingShape(platform::OverlaySurface::ShapeChange::Add, drawn_.takeAdditions());
}

bool OverlayWindow::putFrame(const QImage& pixels, const QPoint& origin) const {
    // The shaped mode reads each frame from the backing store: its frames go through Qt.
    if (mode_ != SurfaceMode::Translucent || pixels.format() != QImage::Format_ARGB32_Premultiplied) return false;
    return surface_->putFrame(pixels.constBits(), pixels.width(), pixels.height(), int(pixels.bytesPerLine()),
                         origin.x(), origin.y());
}

void OverlayWindow::setContentView(QWidget* view) {
    contentView_ = view;
    if (!view) return;
    view->setParent(this);
    view->setGeometry(0, 0, width(), height());
    view->show();
}

void OverlayWindow::setFloating(bool floating) {
    floating_ = floating;
    const platform::SurfaceLevel level = floating ? platform::SurfaceLevel::Floating : platform::SurfaceLevel::Desktop;
    if (!shown_)
        surface_->setInitialLevel(level);
    else
        surface_->setLevel(level);
}

void OverlayWindow::orderFront() {
    const bool first = !shown_;
    shown_ = true;
    show();
    raise();
    if (first) surface_->shownFirst();
    surface_->flush();
}

void OverlayWindow::setFrame(const QRect& frame) {
    setGeometry(frame);
    surface_->flush();
}

std::vector<PixelRect> OverlayWindow::wholeWindowShape() const {
    const double dpr = devicePixelRatioF();
    return {{0, 0, int(std::lround(width() * dpr)), int(std::lround(height() * dpr))}};
}

void OverlayWindow::setInputShape(std::vector<PixelRect> rects) {
    shape_ = std::move(rects);
    if (mapped_) sendShape();
}

void OverlayWindow::sendShape() {
    if (shapeSent_ && shape_ == sentShape_) return;
    surface_->setInputRegion(shape_);
    sentShape_ = shape_;
    shapeSent_ = true;
}

bool OverlayWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::Expose && !mapped_ && windowHandle()->isExposed()) {
        mapped_ = true;
        sendShape();
        if (onMapped) onMapped();
    }
    return QWidget::eventFilter(watched, event);
}

void OverlayWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (mode_ == SurfaceMode::Shaped && devicePixelSize() != QSize(drawn_.width(), drawn_.height())) {
        restartShape();
        if (contentView_) contentView_->update();
    }
    if (contentView_) contentView_->setGeometry(0, 0, width(), height());
}

void OverlayWindow::closeEvent(QCloseEvent* event) { event->ignore(); }

}  // namespace swishy
