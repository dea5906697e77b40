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

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "main/app/AppDelegate.h"
#include "main/app/Presenter.h"
#include "main/app/SurfaceMenu.h"
#include "main/app/TestHooks.h"
#include "main/scene/HoopScene.h"
#include "platform/desktop/RemoveAtExit.h"
#include "platform/desktop/Services.h"
#include "platform/desktop/Surface.h"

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

// Whether a process listens on the socket at `path` (a socket left by a crashed run refuses).
bool someoneListens(const sockaddr_un& address) {
    // Without blocking: a stopped listener's full queue answers EAGAIN, which counts as listening.
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0) return true;  // cannot tell: leave it alone
    const bool listening = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
                           errno != ECONNREFUSED;
    ::close(probe);
    return listening;
}

void refuse(const std::string& path, const std::string& why) {
    std::fprintf(stderr, "swishy: no test control: %s %s\n", path.c_str(), why.c_str());
}

}  // namespace

TestControl::TestControl(AppDelegate& delegate, std::string path) : delegate_(delegate), path_(std::move(path)) {
    // The beeps the delegate sounds, counted on their way.
    delegate_.beep = [this, sound = std::move(delegate_.beep)] {
        ++beeps_;
        if (sound) sound();
    };
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path_.empty()) return;
    if (path_.size() >= sizeof address.sun_path) {
        refuse(path_, "is " + std::to_string(path_.size()) + " bytes long; a socket path has at most " +
                          std::to_string(sizeof address.sun_path - 1));
        return;
    }
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);

    // Only a socket nobody listens on (an earlier run's) is ours to replace.
    struct stat st{};
    if (::lstat(path_.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            refuse(path_, "is already there and is not a socket; leaving it alone");
            return;
        }
        if (someoneListens(address)) {
            refuse(path_, "is a socket another program listens on");
            return;
        }
        ::unlink(path_.c_str());
    }

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    const mode_t oldMask = ::umask(077);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(oldMask);
    if (!bound || ::listen(fd, 16) != 0 || ::lstat(path_.c_str(), &st) != 0) {
        refuse(path_, std::string("cannot be listened on: ") + std::strerror(errno));
        ::close(fd);
        return;
    }
    fd_ = fd;
    socketDevice_ = st.st_dev;
    socketInode_ = st.st_ino;
    platform::removeAtExit(path_, st.st_dev, st.st_ino);  // also when Qt ends the program with exit()
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { acceptAll(); });
}

TestControl::~TestControl() {
    notifier_.reset();
    while (!clients_.empty()) drop(clients_.front().fd);
    if (fd_ >= 0) {
        platform::forgetAtExit(path_);
        ::close(fd_);
        // Something put there since (another run's socket, a file) is not ours.
        struct stat st{};
        if (::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == socketDevice_ &&
            st.st_ino == socketInode_)
            ::unlink(path_.c_str());
    }
}

void TestControl::acceptAll() {
    for (;;) {
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0 && errno == EINTR) continue;
        if (client < 0) return;  // EAGAIN: the queue is empty
        acceptOne(client);
    }
}

void TestControl::acceptOne(int client) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
        ::close(client);
        return;
    }
    if (clients_.size() >= maxClients) drop(clients_.front().fd);
    Client& c = clients_.emplace_back();
    c.fd = client;
    c.notifier = std::make_unique<QSocketNotifier>(client, QSocketNotifier::Read);
    connect(c.notifier.get(), &QSocketNotifier::activated, this, [this, client] { serve(client); });
    serve(client);  // the line may be there already
}

void TestControl::serve(int fd) {
    const auto it = std::find_if(clients_.begin(), clients_.end(), [fd](const Client& c) { return c.fd == fd; });
    if (it == clients_.end()) return;
    bool complete = false;
    char buffer[512];
    while (!complete) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // more later
        if (n <= 0) {
            complete = true;  // the client finished sending (or failed): answer what came
            break;
        }
        for (ssize_t i = 0; i < n && !complete; ++i) {
            if (buffer[i] == '\n' || it->line.size() >= maxLine) complete = true;
            else it->line += buffer[i];
        }
    }
    // A command may run a nested event loop (a dialog): this client is not served twice, and the
    // list may change meanwhile, so nothing here holds on to its entry.
    it->notifier->setEnabled(false);
    const std::string line = std::move(it->line);
    const std::string reply = answer(line);
    // One non-blocking send: the answers are far smaller than a socket's buffer, and a client
    // that went away only makes it fail (MSG_NOSIGNAL: no SIGPIPE).
    [[maybe_unused]] const ssize_t sent = ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    drop(fd);
}

void TestControl::drop(int fd) {
    const auto it = std::find_if(clients_.begin(), clients_.end(), [fd](const Client& c) { return c.fd == fd; });
    if (it == clients_.end()) return;
    it->notifier.reset();
    ::close(it->fd);
    clients_.erase(it);
}

std::string TestControl::answer(const std::string& command) {
    AppDelegate& d = delegate_;
    std::ostringstream out;
    if (command == "state") {
        if (d.presenter) {
            const Presenter& p = *d.presenter;
            const platform::Surface& surface = p.surface();
            const platform::SurfaceCapabilities& can = p.capabilities();
            // A layer surface's origin is the work area's top-left corner, which a Wayland client
            // is not told: the tests place panels where it stays (0, 0).
            const platform::PixelRect frame = surface.frameOnScreen();
            out << "window=" << frame.x << "," << frame.y << "," << frame.width << "," << frame.height << "\n";
            out << "windowId=" << surface.nativeWindow() << "\n";
            out << "mapped=" << p.isMapped() << "\n";
            out << "shapeRects=" << p.inputRegion().size() << "\n";
            out << "surface=" << (can.regionIsSeparateWindows ? "pieces" : can.menuDrawnInSurface ? "layer" : "window")
                << "\n";
            if (can.regionIsSeparateWindows) {
                const std::vector<platform::PixelRect> shown = surface.windowsOnScreen();
                out << "pieces=" << shown.size() << "\n";
                out << "pieceRects=";
                const char* separator = "";
                for (const platform::PixelRect& r : shown) {
                    out << separator << r.x << "," << r.y << "," << r.width << "," << r.height;
                    separator = ";";
                }
                out << "\n";
            }
            out << "layer=" << (p.isFloating() ? "top" : "bottom") << "\n";
            out << "paused=" << p.isPaused() << "\n";
            out << "frames=" << p.framesRun() << "\n";
        }
        out << "alwaysOnTop=" << d.alwaysOnTop << "\n";
        out << "ignoresMouseEvents=" << d.tracker.letsClicksThrough << "\n";
        if (d.scene && d.presenter) {
            const HoopScene& s = *d.scene;
            const platform::PixelRect frame = d.presenter->surface().frameOnScreen();
            const double h = s.size().height;
            auto global = [&](platform::Point p) { return pointText(frame.x + p.x, frame.y + h - p.y); };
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
                out << "netBottom=" << global(s.geometry->netBottomTip() + (s.hoopRoot->position() - platform::Point{}))
                    << "\n";
            }
            out << "score=" << s.score << "\n";
            out << "theme=" << s.theme.id << "\n";
            out << "air=" << s.air.id << "\n";
            out << "stand=" << s.showStand << "\n";
            out << "flipped=" << s.hoopFlipped << "\n";
            out << "bounceOnWindows=" << s.bounceOnWindows << "\n";
            // The ledges on the screen: left x, right x and y in global logical pixels (y down).
            out << "ledges=";
            const char* separator = "";
            for (const Ledge& l : s.ledges()) {
                out << separator << frame.x + l.left << "," << frame.x + l.right << "," << frame.y + h - l.y;
                separator = ";";
            }
            out << "\n";
        }
        out << "trayAvailable=" << QSystemTrayIcon::isSystemTrayAvailable() << "\n";
        if (d.trayIcon) out << "tray=" << rectText(d.trayIcon->geometry()) << "\n";
        const bool surfaceMenuOpen = d.surfaceMenu && d.surfaceMenu->isOpen();
        out << "menuVisible=" << ((d.menu && d.menu->isVisible()) || surfaceMenuOpen) << "\n";
        if (surfaceMenuOpen) out << "menuRect=" << rectText(d.surfaceMenu->geometry()) << "\n";
        out << "welcome=" << (d.welcome && d.welcome->isVisible()) << "\n";
        if (d.welcome) {
            out << "welcomeWindow=" << d.welcome->winId() << "\n";
            // One line per key: line feeds (and the backslash that escapes them) written escaped.
            std::string text;
            for (char c : d.welcome->informativeText().toStdString()) {
                if (c == '\n') text += "\\n";
                else if (c == '\\') text += "\\\\";
                else text += c;
            }
            out << "welcomeText=" << text << "\n";
        }
        if (const auto monitor = d.toyMonitor()) out << "screen=" << monitor->name << "\n";
        out << "beeps=" << beeps_ << "\n";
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
    if (command.rfind("menu ", 0) == 0) {
        // A submenu's items, titled "PARENT/ITEM" and indexed "P.N" after their parent's index.
        const QString parent = QString::fromStdString(command.substr(5)).trimmed();
        const QList<QAction*> items = d.menu ? d.menu->actions() : QList<QAction*>{};
        for (qsizetype index = 0; index < items.size(); ++index) {
            QMenu* sub = items[index]->menu();
            if (!sub || items[index]->text() != parent) continue;
            int subIndex = 0;
            for (QAction* item : sub->actions()) {
                out << "item\t" << index << "." << subIndex++ << "\t" << parent.toStdString() << "/"
                    << (item->isSeparator() ? "---" : item->text().toStdString()) << "\t" << item->isEnabled() << "\t"
                    << item->isCheckable() << "\t" << item->isChecked() << "\t\t";
                if (d.surfaceMenu && d.surfaceMenu->isOpen())
                    out << rectText(d.surfaceMenu->itemGeometry(item));
                else if (sub->isVisible())
                    out << rectText(sub->actionGeometry(item).translated(sub->geometry().topLeft()));
                else
                    out << "-";
                out << "\n";
            }
            return out.str();
        }
        return "error no such submenu\n";
    }
    if (command.rfind("trigger ", 0) == 0) {
        const QString title = QString::fromStdString(command.substr(8)).trimmed();
        // A submenu's item: its parent's title, a slash, and the item's title or data.
        const qsizetype slash = title.indexOf(QLatin1Char('/'));
        if (d.menu && slash > 0) {
            const QString parent = title.left(slash), name = title.mid(slash + 1);
            for (QAction* item : d.menu->actions()) {
                if (!item->menu() || item->text() != parent) continue;
                for (QAction* subItem : item->menu()->actions()) {
                    if (subItem->isSeparator() || (subItem->text() != name && subItem->data().toString() != name))
                        continue;
                    if (!subItem->isEnabled()) return "error disabled\n";
                    subItem->trigger();
                    return "ok\n";
                }
            }
        }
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

namespace swishy {

// The remote control when SWISHY_TEST_CONTROL names its socket.
std::unique_ptr<QObject> startTestHooks(AppDelegate& delegate) {
    const std::string path = platform::processEnv(TestControl::environmentVariable);
    if (path.empty()) return nullptr;
    return std::make_unique<TestControl>(delegate, path);
}

}  // namespace swishy
