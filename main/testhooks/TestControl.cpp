#include "main/testhooks/TestControl.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QSystemTrayIcon>

#include <cstdio>
#include <cstring>
#include <sstream>

#include "main/app/AppDelegate.h"
#include "main/app/LayerOverlay.h"
#include "main/app/SurfaceMenu.h"
#include "main/app/OverlayView.h"
#include "main/app/OverlayWindow.h"
#include "main/scene/HoopScene.h"

namespace swishy {

namespace {

std::string rectText(const QRect& r) {
    std::ostringstream out;
    out << r.x() << "," << r.y() << "," << r.width() << "," << r.height();
    return out.str();
}

std::string pointText(double x, double y) {
    std::ostringstream out;
    out << x << "," << y;
    return out.str();
}

void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += std::size_t(n);
    }
}

}  // namespace

TestControl::TestControl(AppDelegate& delegate, std::string path) : delegate_(delegate), path_(std::move(path)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path_.empty() || path_.size() >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    const mode_t oldMask = ::umask(077);
    ::unlink(path_.c_str());
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(oldMask);
    if (!bound || ::listen(fd, 4) != 0) {
        std::fprintf(stderr, "swishy: cannot listen on %s for the test control\n", path_.c_str());
        ::close(fd);
        return;
    }
    fd_ = fd;
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { acceptOne(); });
}

TestControl::~TestControl() {
    notifier_.reset();
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
}

void TestControl::acceptOne() {
    const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
        ::close(client);
        return;
    }
    timeval timeout{2, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string line;
    char c = 0;
    while (line.size() < 4096 && ::read(client, &c, 1) == 1 && c != '\n') line += c;
    writeAll(client, answer(line));
    ::close(client);
}

std::string TestControl::answer(const std::string& command) {
    AppDelegate& d = delegate_;
    std::ostringstream out;
    if (command == "state") {
        if (d.window) {
            out << "window=" << rectText(d.window->geometry()) << "\n";
            out << "windowId=" << d.window->nativeId() << "\n";
            out << "mapped=" << d.window->isMapped() << "\n";
            out << "shapeRects=" << d.window->inputShape().size() << "\n";
            out << "surface=window\n";
        }
        if (d.layer) {
            // The layer surface's origin is the work area's top-left corner, which a Wayland
            // client is not told: the tests place panels where it stays (0, 0).
            const platform::Size size = d.layer->size();
            out << "window=0,0," << size.width << "," << size.height << "\n";
            out << "windowId=0\n";
            out << "mapped=" << d.layer->isMapped() << "\n";
            out << "shapeRects=" << d.layer->inputRegion().size() << "\n";
            out << "surface=layer\n";
            out << "layer=" << (d.layer->isFloating() ? "top" : "bottom") << "\n";
            out << "presents=" << d.layer->presents() << "\n";
            out << "buffers=" << d.layer->bufferCount() << "\n";
        }
        out << "alwaysOnTop=" << d.alwaysOnTop << "\n";
        out << "ignoresMouseEvents=" << d.tracker.ignoresMouseEvents << "\n";
        if (d.scene && (d.window || d.layer)) {
            const HoopScene& s = *d.scene;
            const QPoint origin = d.window ? d.window->geometry().topLeft() : QPoint();
            const double h = s.size().height;
            auto global = [&](platform::Point p) { return pointText(origin.x() + p.x, origin.y() + h - p.y); };
            if (s.ball) out << "ball=" << global(s.ball->position()) << "\n";
            out << "dragging=" << (s.draggingBall ? "ball" : s.draggingHoop ? "hoop" : "none") << "\n";
            out << "hoopOrigin=" << pointText(s.hoopOrigin.x, s.hoopOrigin.y) << "\n";
            if (s.geometry && s.hoopRoot) {
                const platform::Rect sensor = s.geometry->scoreSensorRect().offsetBy(s.hoopRoot->position() - platform::Point{});
                out << "sensor=" << global({sensor.minX(), sensor.maxY()}) << "," << sensor.width() << ","
                    << sensor.height() << "\n";
                const platform::Rect board = s.geometry->backboardRect().offsetBy(s.hoopRoot->position() - platform::Point{});
                out << "backboard=" << global({board.minX(), board.maxY()}) << "," << board.width() << ","
                    << board.height() << "\n";
            }
            out << "score=" << s.score << "\n";
            out << "theme=" << s.theme.id << "\n";
            out << "air=" << s.air.id << "\n";
            out << "stand=" << s.showStand << "\n";
            out << "flipped=" << s.hoopFlipped << "\n";
        }
        if (d.view) {
            out << "paused=" << d.view->isPaused() << "\n";
            out << "frames=" << d.view->framesRun() << "\n";
        }
        if (d.layer) {
            out << "paused=" << d.layer->isPaused() << "\n";
            out << "frames=" << d.layer->framesRun() << "\n";
        }
        out << "trayAvailable=" << QSystemTrayIcon::isSystemTrayAvailable() << "\n";
        if (d.statusItem) out << "tray=" << rectText(d.statusItem->geometry()) << "\n";
        const bool surfaceMenuOpen = d.surfaceMenu && d.surfaceMenu->isOpen();
        out << "menuVisible=" << ((d.menu && d.menu->isVisible()) || surfaceMenuOpen) << "\n";
        if (surfaceMenuOpen) out << "menuRect=" << rectText(d.surfaceMenu->geometry()) << "\n";
        out << "welcome=" << (d.welcome && d.welcome->isVisible()) << "\n";
        if (d.welcome) out << "welcomeWindow=" << d.welcome->winId() << "\n";
        out << "beeps=" << d.beeps << "\n";
        out << "loginItem=" << d.loginItem.isEnabled() << "\n";
        return out.str();
    }
    if (command == "menu") {
        if (!d.menu) return "error no menu\n";
        int index = 0;
        for (QAction* item : d.menu->actions()) {
            out << "item\t" << index++ << "\t" << (item->isSeparator() ? "---" : item->text().toStdString()) << "\t"
                << item->isEnabled() << "\t" << item->isCheckable() << "\t" << item->isChecked() << "\t"
                << item->shortcut().toString(QKeySequence::NativeText).toStdString() << "\t";
            if (d.surfaceMenu && d.surfaceMenu->isOpen()) {
                out << rectText(d.surfaceMenu->itemGeometry(item));
            } else if (d.menu->isVisible()) {
                const QRect r = d.menu->actionGeometry(item).translated(d.menu->geometry().topLeft());
                out << rectText(r);
            } else {
                out << "-";
            }
            out << "\n";
        }
        return out.str();
    }
    if (command.rfind("trigger ", 0) == 0) {
        const QString title = QString::fromStdString(command.substr(8)).trimmed();
        if (d.menu) {
            for (QAction* item : d.menu->actions()) {
                if (!item->isSeparator() && item->text().trimmed() == title) {
                    if (!item->isEnabled()) return "error disabled\n";
                    item->trigger();
                    return "ok\n";
                }
            }
        }
        return "error no such item\n";
    }
    return "error unknown command\n";
}

}  // namespace swishy
