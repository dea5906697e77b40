// SPDX-License-Identifier: MIT
// The least a 60 frames-a-second animation costs on this desktop: a translucent, frameless,
// click-through overlay the size of the work area, as Swishy's, in which one disc the size of the
// ball moves along a circle, painted by QPainter through Qt's backing store, only where it was and
// where it is. Nothing else: no physics, no net, no input tracking. measure.py runs it as a peer
// (`python3 bench/measure.py --swishy build/swishy swishy build/bench/swishy_floor_probe`), which
// shows how much of Swishy's active cost any moving picture on this stack pays.
//
// With --xlib the same disc goes to a window of its own made with Xlib (32-bit visual,
// override-redirect), painted into a small image and sent with one XPutImage a frame: no backing
// store, no off-screen pixmap, no copy. That is about the least a program can send for a moving
// picture, so it bounds what any rework of the drawing path could save.
//
// With SWISHY_TRACE_STARTUP set, the Qt probe says when its first frame is on the screen, as
// Swishy does, so that measure.py --startup can set Swishy's start-up beside that of a Qt window
// that shows one picture.
//
//   swishy_floor_probe [--xlib] [--diameter PIXELS] [--radius PIXELS] [--fps N]
#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPaintEvent>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>

#include "platform/core/StartupTrace.h"

namespace {

class Probe : public QWidget {
public:
    Probe(int diameter, int radius) : diameter_(diameter), radius_(radius) {
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        clock_.start();
    }

    void frame() {
        const double t = double(clock_.nsecsElapsed()) * 1e-9;
        const double a = t * 2 * std::numbers::pi / 3;  // one turn in three seconds
        const QRect before = disc_;
        disc_ = QRect(int(width() / 2 + radius_ * std::cos(a)) - diameter_ / 2,
                      int(height() / 2 + radius_ * std::sin(a)) - diameter_ / 2, diameter_, diameter_);
        repaint(QRegion(before.adjusted(-1, -1, 1, 1)) + disc_.adjusted(-1, -1, 1, 1));
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        if (!painted_) {
            painted_ = true;
            // Qt puts the painted picture on the window when the paint returns.
            QTimer::singleShot(0, [] { platform::traceFirstFrame("swishy_floor_probe"); });
        }
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(event->rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(40, 20, 10), 2));
        painter.setBrush(QColor(232, 110, 40));
        painter.drawEllipse(disc_);
    }

private:
    int diameter_;
    int radius_;
    QRect disc_;
    QElapsedTimer clock_;
    bool painted_ = false;
};

// The disc in a window made with Xlib, sent with XPutImage: what's left without Qt's painting path.
class XlibProbe {
public:
    XlibProbe(int diameter, int radius) : diameter_(diameter), radius_(radius) {
        display_ = XOpenDisplay(nullptr);
        if (!display_) return;
        XVisualInfo info{};
        if (!XMatchVisualInfo(display_, DefaultScreen(display_), 32, TrueColor, &info)) return;
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        size_ = area.size();
        XSetWindowAttributes attributes{};
        attributes.colormap = XCreateColormap(display_, DefaultRootWindow(display_), info.visual, AllocNone);
        attributes.background_pixel = 0;
        attributes.border_pixel = 0;
        attributes.override_redirect = True;
        window_ = XCreateWindow(display_, DefaultRootWindow(display_), area.x(), area.y(), unsigned(size_.width()),
                                unsigned(size_.height()), 0, 32, InputOutput, info.visual,
                                CWColormap | CWBackPixel | CWBorderPixel | CWOverrideRedirect, &attributes);
        gc_ = XCreateGC(display_, window_, 0, nullptr);
        visual_ = info.visual;
        XMapWindow(display_, window_);
        XFlush(display_);
        clock_.start();
    }
    ~XlibProbe() {
        if (display_) XCloseDisplay(display_);
    }
    bool ok() const { return window_ != 0; }

    void frame() {
        const double t = double(clock_.nsecsElapsed()) * 1e-9;
        const double a = t * 2 * std::numbers::pi / 3;
        const QRect before = disc_;
        disc_ = QRect(int(size_.width() / 2 + radius_ * std::cos(a)) - diameter_ / 2,
                      int(size_.height() / 2 + radius_ * std::sin(a)) - diameter_ / 2, diameter_, diameter_);
        const QRect area = (before.isNull() ? disc_ : before.united(disc_)).adjusted(-1, -1, 1, 1);
        if (image_.size() != area.size()) image_ = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
        image_.fill(Qt::transparent);
        {
            QPainter painter(&image_);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(QColor(40, 20, 10), 2));
            painter.setBrush(QColor(232, 110, 40));
            painter.drawEllipse(disc_.translated(-area.topLeft()));
        }
        XImage* x = XCreateImage(display_, visual_, 32, ZPixmap, 0, reinterpret_cast<char*>(image_.bits()),
                                 unsigned(area.width()), unsigned(area.height()), 32, int(image_.bytesPerLine()));
        XPutImage(display_, window_, gc_, x, 0, 0, area.x(), area.y(), unsigned(area.width()), unsigned(area.height()));
        x->data = nullptr;  // the pixels belong to the QImage
        XDestroyImage(x);
        XFlush(display_);
    }

private:
    int diameter_;
    int radius_;
    Display* display_ = nullptr;
    Visual* visual_ = nullptr;
    Window window_ = 0;
    GC gc_{};
    QSize size_;
    QRect disc_;
    QImage image_;
    QElapsedTimer clock_;
};

bool flag(int argc, char** argv, const char* name) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return true;
    return false;
}

int number(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    if (flag(argc, argv, "--help")) {
        std::puts("usage: swishy_floor_probe [--xlib] [--diameter PIXELS] [--radius PIXELS] [--fps N]\n"
                  "A disc moving at 60 frames a second in a translucent overlay: what any such\n"
                  "animation costs on this desktop. --xlib: drawn into an image and sent with\n"
                  "XPutImage to a window of its own, without Qt's backing store.");
        return 0;
    }
    QApplication app(argc, argv);
    const int diameter = number(argc, argv, "--diameter", 52);
    const int radius = number(argc, argv, "--radius", 140);
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1000 / std::max(1, number(argc, argv, "--fps", 60)));
    std::unique_ptr<XlibProbe> xlib;
    std::unique_ptr<Probe> widget;
    if (flag(argc, argv, "--xlib")) {
        xlib = std::make_unique<XlibProbe>(diameter, radius);
        if (!xlib->ok()) {
            std::fputs("swishy_floor_probe: no display with a 32-bit visual\n", stderr);
            return 1;
        }
        QObject::connect(&timer, &QTimer::timeout, [&xlib] { xlib->frame(); });
    } else {
        widget = std::make_unique<Probe>(diameter, radius);
        widget->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        widget->show();
        QObject::connect(&timer, &QTimer::timeout, [&widget] { widget->frame(); });
    }
    timer.start();
    return app.exec();
}
