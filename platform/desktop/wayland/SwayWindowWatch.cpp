#include "platform/desktop/wayland/SwayWindowWatch.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace platform::wayland {

namespace {

// The IPC's framing: the magic, the payload's length and the message type, native byte order.
constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::size_t kHeader = sizeof kMagic + 8;
constexpr std::uint32_t kSubscribe = 2;
constexpr std::uint32_t kGetTree = 4;
// A reply slower than this (a compositor that hangs) is given up on; the list stays as it was.
constexpr int kReplyTimeoutMs = 1000;

int connectTo(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendMessage(int fd, std::uint32_t type, const std::string& payload) {
    std::string message(kMagic, sizeof kMagic);
    const std::uint32_t length = std::uint32_t(payload.size());
    message.append(reinterpret_cast<const char*>(&length), 4);
    message.append(reinterpret_cast<const char*>(&type), 4);
    message += payload;
    std::size_t sent = 0;
    while (sent < message.size()) {
        const ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += std::size_t(n);
    }
    return true;
}

// Reads exactly `size` bytes, waiting at most the reply timeout for each piece.
bool readExactly(int fd, char* into, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kReplyTimeoutMs) <= 0) return false;
        const ssize_t n = ::recv(fd, into + got, size - got, 0);
        if (n <= 0) return false;
        got += std::size_t(n);
    }
    return true;
}

// One request and its reply's payload on a connection of its own.
bool request(const std::string& path, std::uint32_t type, const std::string& payload, std::string* reply) {
    const int fd = connectTo(path);
    if (fd < 0) return false;
    bool ok = sendMessage(fd, type, payload);
    char header[kHeader];
    if (ok) ok = readExactly(fd, header, kHeader) && std::memcmp(header, kMagic, sizeof kMagic) == 0;
    if (ok) {
        std::uint32_t length = 0;
        std::memcpy(&length, header + sizeof kMagic, 4);
        reply->resize(length);
        ok = length < (64u << 20) && readExactly(fd, reply->data(), length);
    }
    ::close(fd);
    return ok;
}

// The window's frame: sway's rect holds the borders and the content, and the title bar (its
// deco_rect) sits on top of it.
PixelRect rectOf(const QJsonObject& node) {
    const QJsonObject r = node.value(QStringLiteral("rect")).toObject();
    const int title = std::max(0, node.value(QStringLiteral("deco_rect")).toObject().value(QStringLiteral("height")).toInt());
    return {r.value(QStringLiteral("x")).toInt(), r.value(QStringLiteral("y")).toInt() - title,
            r.value(QStringLiteral("width")).toInt(), r.value(QStringLiteral("height")).toInt() + title};
}

// A window is a container that shows a client (it has a process); the rest are splits.
void collect(const QJsonObject& node, long long self, std::vector<PixelRect>& tiled, std::vector<PixelRect>& floating,
             bool isFloating) {
    const QJsonValue pid = node.value(QStringLiteral("pid"));
    const QJsonArray children = node.value(QStringLiteral("nodes")).toArray();
    const QJsonArray floats = node.value(QStringLiteral("floating_nodes")).toArray();
    if (pid.isDouble() && children.isEmpty() && floats.isEmpty()) {
        if (pid.toInteger() != self && node.value(QStringLiteral("visible")).toBool(true))
            (isFloating ? floating : tiled).push_back(rectOf(node));
        return;
    }
    for (const QJsonValue& child : children) collect(child.toObject(), self, tiled, floating, isFloating);
    for (const QJsonValue& child : floats) collect(child.toObject(), self, tiled, floating, true);
}

}  // namespace

std::vector<PixelRect> SwayWindowWatch::windowsOfTree(const std::string& json, long long self) {
    const QJsonDocument tree = QJsonDocument::fromJson(QByteArray::fromStdString(json));
    std::vector<PixelRect> tiled, floating;
    for (const QJsonValue& outputValue : tree.object().value(QStringLiteral("nodes")).toArray()) {
        const QJsonObject output = outputValue.toObject();
        if (output.value(QStringLiteral("type")).toString() != QStringLiteral("output")) continue;
        // The scratchpad's pseudo-output shows nothing.
        if (output.value(QStringLiteral("name")).toString().startsWith(QStringLiteral("__"))) continue;
        const QString current = output.value(QStringLiteral("current_workspace")).toString();
        for (const QJsonValue& workspaceValue : output.value(QStringLiteral("nodes")).toArray()) {
            const QJsonObject workspace = workspaceValue.toObject();
            if (workspace.value(QStringLiteral("name")).toString() != current) continue;
            collect(workspace, self, tiled, floating, false);
        }
    }
    tiled.insert(tiled.end(), floating.begin(), floating.end());
    return tiled;
}

SwayWindowWatch::SwayWindowWatch(std::string socketPath) : path_(std::move(socketPath)) {}

SwayWindowWatch::~SwayWindowWatch() { stop(); }

void SwayWindowWatch::stop() {
    notifier_.reset();
    if (events_ >= 0) ::close(events_);
    events_ = -1;
    pending_.clear();
    windows_.clear();
}

void SwayWindowWatch::setWatching(bool on) {
    if (on == (events_ >= 0)) return;
    if (!on) {
        stop();
        return;
    }
    // Subscribed first, then read: nothing slips in between.
    const int fd = connectTo(path_);
    std::string reply;
    if (fd < 0) return;
    char header[kHeader];
    if (!sendMessage(fd, kSubscribe, "[\"window\",\"workspace\"]") || !readExactly(fd, header, kHeader)) {
        ::close(fd);
        return;
    }
    std::uint32_t length = 0;
    std::memcpy(&length, header + sizeof kMagic, 4);
    reply.resize(length);
    if (!readExactly(fd, reply.data(), length)) {
        ::close(fd);
        return;
    }
    events_ = fd;
    notifier_ = std::make_unique<QSocketNotifier>(events_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
    windows_ = read();
}

void SwayWindowWatch::readEvents() {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(events_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            pending_.append(buffer, std::size_t(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n < 0 && errno == EINTR) continue;
        // The compositor went away: nothing more to watch.
        const bool had = !windows_.empty();
        stop();
        if (had && onChange) onChange();
        return;
    }
    // Whole events only; what they say does not matter, only that something changed.
    bool any = false;
    while (pending_.size() >= kHeader) {
        std::uint32_t length = 0;
        std::memcpy(&length, pending_.data() + sizeof kMagic, 4);
        if (pending_.size() < kHeader + length) break;
        pending_.erase(0, kHeader + length);
        any = true;
    }
    if (any) changed();
}

void SwayWindowWatch::changed() {
    if (queued_) return;
    queued_ = true;
    QTimer::singleShot(0, this, [this] {
        queued_ = false;
        if (events_ < 0) return;
        std::vector<PixelRect> now = read();
        if (now == windows_) return;
        windows_ = std::move(now);
        if (onChange) onChange();
    });
}

std::vector<PixelRect> SwayWindowWatch::read() {
    std::string tree;
    if (!request(path_, kGetTree, {}, &tree)) return windows_;
    return windowsOfTree(tree, ::getpid());
}

}  // namespace platform::wayland
