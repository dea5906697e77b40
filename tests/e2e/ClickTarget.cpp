// SPDX-License-Identifier: MIT
// A window for the end-to-end tests to click through the overlay onto: it appends one line per
// mouse press ("press X Y BUTTON", window coordinates) and per key press ("key QT_KEY") to a log
// file. With --desktop it is a desktop window (below every other window, never raised), standing
// in for the desktop itself.
//
//   swishy_click_target --log FILE [--caption T] [--at X,Y,W,H] [--desktop] [--colour R,G,B]
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdio>

// Last: Xlib's macros clash with Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

class Target : public QWidget {
public:
    explicit Target(QString log) : log_(std::move(log)) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        QFile file(log_);
        if (file.open(QIODevice::Append | QIODevice::Text)) {
            const QPoint p = event->position().toPoint();
            file.write(QStringLiteral("press %1 %2 %3\n").arg(p.x()).arg(p.y()).arg(int(event->button())).toUtf8());
        }
    }

    // Keys too ("key QT_KEY"), for the tests of a compositor's virtual keyboard.
    void keyPressEvent(QKeyEvent* event) override {
        QFile file(log_);
        if (file.open(QIODevice::Append | QIODevice::Text))
            file.write(QStringLiteral("key %1\n").arg(event->key()).toUtf8());
    }

private:
    QString log_;
};

void makeDesktopWindow(QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display()) return;
    Display* display = x11->display();
    const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
    XChangeProperty(display, Window(window.winId()), XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM,
                    32, PropModeReplace, reinterpret_cast<const unsigned char*>(&type), 1);
    XFlush(display);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString log, title = QStringLiteral("click-target");
    QRect geometry(100, 100, 400, 300);
    bool desktop = false;
    QColor colour(230, 230, 210);
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--log" && i + 1 < args.size()) {
            log = args[++i];
        } else if (args[i] == "--caption" && i + 1 < args.size()) {
            title = args[++i];
        } else if (args[i] == "--at" && i + 1 < args.size()) {
            const QStringList v = args[++i].split(',');
            if (v.size() == 4) geometry = QRect(v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt());
        } else if (args[i] == "--desktop") {
            desktop = true;
            colour = QColor(40, 90, 140);
        } else if (args[i] == "--colour" && i + 1 < args.size()) {
            const QStringList v = args[++i].split(',');
            if (v.size() == 3) colour = QColor(v[0].toInt(), v[1].toInt(), v[2].toInt());
        }
    }
    if (log.isEmpty()) {
        std::fprintf(stderr, "usage: swishy_click_target --log FILE [--caption T] [--at X,Y,W,H] [--desktop] [--colour R,G,B]\n");
        return 2;
    }
    Target window(log);
    window.setWindowTitle(title);
    window.setGeometry(geometry);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, colour);
    window.setPalette(palette);
    if (desktop) {
        window.setAttribute(Qt::WA_ShowWithoutActivating);
        window.winId();
        makeDesktopWindow(window);
    }
    window.show();
    // The window manager may place a new window where it likes; once mapped, it moves on request.
    QTimer::singleShot(200, &window, [&window, geometry] { window.setGeometry(geometry); });
    return app.exec();
}
