// The overlay window: a frameless, translucent tool window over the primary screen's work area
// that never takes keyboard focus, is shown without activation, skips the taskbar and the pager
// and stays on every workspace. It sits either just below ordinary windows (the desktop level)
// or above them (floating), switched at run time through the window manager without
// re-creating the window. Where it takes pointer input is its X11 input shape, sent only once
// the window is mapped (a shape set earlier would leave clicks with the manager's frame) and
// only when it changes. Closing it does nothing: it lives until the program ends.
//
// While a compositing manager runs, the window is translucent: its clear pixels show what lies
// beneath, with soft edges. Without one, they would show black, so the window is shaped
// instead: its X11 bounding shape is the set of pixels the content view draws, kept up with
// every painted frame, and the desktop shows everywhere else (the toy with hard edges). The
// window watches the compositor's selection and switches between the two as one starts or
// stops, without being re-created. In a Wayland session the Wayland compositor blends every
// window, so it stays translucent. While shaped, the X server clips the input shape to the
// bounding shape: a press takes effect on drawn pixels only, so the thin ring between the
// ball's edge and its grab radius lets clicks through.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QWidget>

#include "main/app/OverlayGeometry.h"
#include "platform/desktop/DrawnShape.h"
#include "platform/desktop/OverlaySurface.h"

namespace swishy {


enum class SurfaceMode {
    Translucent,  // ARGB, blended by the compositor
    Shaped,       // cut down to the drawn pixels
};

class OverlayWindow : public QWidget {
public:
    // `frame` in global logical pixels (y-down). The window is created (not shown) at once, at
    // the desktop level, so that its window-manager hints are in place before it is mapped.
    OverlayWindow(const QRect& frame);
    ~OverlayWindow() override;

    // The content view fills the window and follows its size.
    void setContentView(QWidget* view);
    QWidget* contentView() const { return contentView_; }

    // Above ordinary windows (true) or just below them (false).
    void setFloating(bool floating);
    bool isFloating() const { return floating_; }

    // Shows the window without activating it and raises it within its layer.
    void orderFront();

    // Moves and resizes the window (global logical pixels); the content view follows.
    void setFrame(const QRect& frame);

    // The input shape in device pixels. Remembered until the window is mapped, then sent
    // whenever it differs from the last one sent.
    void setInputShape(std::vector<PixelRect> rects);
    const std::vector<PixelRect>& inputShape() const { return shape_; }
    // The whole window, in device pixels.
    std::vector<PixelRect> wholeWindowShape() const;

    // The window has been mapped and exposed at least once.
    bool isMapped() const { return mapped_; }
    // Called once, when the window is first exposed.
    std::function<void()> onMapped;

    unsigned long nativeId() const { return nativeId_; }

    // Shaped without a compositor, translucent with one (or without X11 at all).
    SurfaceMode surfaceMode() const { return mode_; }
    // Switches the mode now and repaints the whole window. Following the compositor does this
    // by itself; tests call it directly.
    void setSurfaceMode(SurfaceMode mode);
    // Checks again whether a compositor runs and switches the mode to match.
    void followCompositor();
    // The content view has painted `area` (logical pixels) of the window's backing store; in
    // the shaped mode the bounding shape follows what it drew there.
    void contentPainted(const QRegion& area);
    // What the shaped mode knows of the drawn pixels (tests).
    const platform::DrawnShape& drawnShape() const { return drawn_; }
    // Where the shaped mode reads the painted frame: the window's backing store unless set
    // (tests hand in their own: Qt's offscreen backing store has no alpha).
    std::function<const QImage*()> frameSource;
    // Sends a frame's pixels (premultiplied ARGB, device pixels) straight to the window at
    // `origin`, past Qt's backing store. Only in the translucent mode on X11 with a 32-bit
    // visual; false otherwise, and then nothing is sent and the caller paints through Qt.
    bool putFrame(const QImage& pixels, const QPoint& origin) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void sendShape();
    void restartShape();
    QSize devicePixelSize() const;

    std::unique_ptr<platform::OverlaySurface> surface_;  // the window system's part
    QWidget* contentView_ = nullptr;
    unsigned long nativeId_ = 0;
    bool floating_ = false;
    bool shown_ = false;
    bool mapped_ = false;
    std::vector<PixelRect> shape_;
    std::vector<PixelRect> sentShape_;
    bool shapeSent_ = false;

    SurfaceMode mode_ = SurfaceMode::Translucent;
    platform::DrawnShape drawn_;
    bool shapedReported_ = false;
};

}  // namespace swishy
