#include "main/app/OverlayWindow.h"

#include <QCloseEvent>
#include <QEvent>
#include <QResizeEvent>
#include <QWindow>

#include <cmath>

#include "main/app/X11Desktop.h"

namespace swishy {

OverlayWindow::OverlayWindow(const QRect& frame, const X11Desktop& x11) : x11_(x11) {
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
    x11_.setInitialStates(nativeId_, floating_);
    if (QWindow* handle = windowHandle()) handle->installEventFilter(this);
}

OverlayWindow::~OverlayWindow() {
    if (QWindow* handle = windowHandle()) handle->removeEventFilter(this);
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
    if (!shown_)
        x11_.setInitialStates(nativeId_, floating);
    else
        x11_.requestLayer(nativeId_, floating);
}

void OverlayWindow::orderFront() {
    const bool first = !shown_;
    shown_ = true;
    show();
    raise();
    if (first) x11_.requestAllDesktops(nativeId_);
    x11_.flush();
}

void OverlayWindow::setFrame(const QRect& frame) {
    setGeometry(frame);
    x11_.flush();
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
    x11_.setInputShape(nativeId_, shape_);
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
    if (contentView_) contentView_->setGeometry(0, 0, width(), height());
}

void OverlayWindow::closeEvent(QCloseEvent* event) { event->ignore(); }

}  // namespace swishy
