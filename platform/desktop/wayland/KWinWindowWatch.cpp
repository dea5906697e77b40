#include "platform/desktop/wayland/KWinWindowWatch.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryFile>

namespace platform::wayland {

namespace {

const char* const kObjectPath = "/io/github/swishy/Windows";
const char* const kInterface = "io.github.swishy.Windows";

// The script KWin runs. SERVICE, PATH, INTERFACE and SELF are filled in: where to report, and this
// process's id (its own windows are left out).
const char* const kScript = R"JS(
function ordinary(w) {
    if (!w || w.pid === SELF || w.minimized) return false;
    if (!(w.normalWindow || w.dialog || w.utility)) return false;
    return w.onAllDesktops || w.desktop === workspace.currentDesktop;
}
function report() {
    var all = workspace.stackingOrder || workspace.clientList();
    var list = [];
    for (var i = 0; i < all.length; ++i) list.push(all[i]);
    if (!workspace.stackingOrder && list.length && typeof list[0].stackingOrder === "number")
        list.sort(function (a, b) { return a.stackingOrder - b.stackingOrder; });
    var out = [];
    for (var j = 0; j < list.length; ++j) {
        var w = list[j];
        if (!ordinary(w)) continue;
        var g = w.frameGeometry;
        out.push([Math.round(g.x), Math.round(g.y), Math.round(g.width), Math.round(g.height)]);
    }
    callDBus("SERVICE", "PATH", "INTERFACE", "update", JSON.stringify(out));
}
function follow(w) {
    if (!w) return;
    var signals = ["frameGeometryChanged", "minimizedChanged", "desktopChanged", "stackingOrderChanged"];
    for (var i = 0; i < signals.length; ++i)
        if (w[signals[i]] && w[signals[i]].connect) w[signals[i]].connect(report);
}
var clients = workspace.clientList();
for (var i = 0; i < clients.length; ++i) follow(clients[i]);
workspace.clientAdded.connect(function (w) { follow(w); report(); });
workspace.clientRemoved.connect(report);
workspace.clientActivated.connect(report);
workspace.currentDesktopChanged.connect(report);
if (workspace.clientMinimized) workspace.clientMinimized.connect(report);
if (workspace.clientUnminimized) workspace.clientUnminimized.connect(report);
report();
)JS";

QDBusMessage kwinCall(const QString& method, const QList<QVariant>& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
                                                       QStringLiteral("org.kde.kwin.Scripting"), method);
    call.setArguments(arguments);
    return call;
}

}  // namespace

// The object the script calls: takes its reports and answers each call.
class KWinWindowWatch::Receiver : public QDBusVirtualObject {
public:
    explicit Receiver(KWinWindowWatch& owner) : owner_(owner) {}

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QStringLiteral("update") || message.arguments().size() != 1) return false;
        connection.send(message.createReply());
        owner_.report(message.arguments().first().toString().toStdString());
        return true;
    }

    QString introspect(const QString&) const override {
        return QStringLiteral("<interface name=\"%1\"><method name=\"update\"><arg name=\"windows\" type=\"s\" "
                              "direction=\"in\"/></method></interface>")
            .arg(QString::fromLatin1(kInterface));
    }

private:
    KWinWindowWatch& owner_;
};

bool KWinWindowWatch::available() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(QStringLiteral("org.kde.KWin")).value();
}

KWinWindowWatch::KWinWindowWatch() : pluginName_("swishy-windows-" + std::to_string(::getpid())) {}

KWinWindowWatch::~KWinWindowWatch() { setWatching(false); }

std::vector<PixelRect> KWinWindowWatch::windowsOfReport(const std::string& json) {
    std::vector<PixelRect> out;
    for (const QJsonValue& value : QJsonDocument::fromJson(QByteArray::fromStdString(json)).array()) {
        const QJsonArray r = value.toArray();
        if (r.size() != 4) continue;
        const PixelRect rect{r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt()};
        if (!rect.isEmpty()) out.push_back(rect);
    }
    return out;
}

void KWinWindowWatch::report(const std::string& json) {
    if (!watching_) return;
    std::vector<PixelRect> now = windowsOfReport(json);
    if (now == windows_) return;
    windows_ = std::move(now);
    if (onChange) onChange();
}

void KWinWindowWatch::setWatching(bool on) {
    if (on == watching_) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!on) {
        watching_ = false;
        bus.call(kwinCall(QStringLiteral("unloadScript"), {QString::fromStdString(pluginName_)}), QDBus::Block, 1000);
        bus.unregisterObject(QString::fromLatin1(kObjectPath));
        receiver_.reset();
        script_.reset();
        windows_.clear();
        return;
    }
    if (!bus.isConnected()) return;
    receiver_ = std::make_unique<Receiver>(*this);
    if (!bus.registerVirtualObject(QString::fromLatin1(kObjectPath), receiver_.get())) {
        receiver_.reset();
        return;
    }
    QString source = QString::fromLatin1(kScript);
    source.replace(QStringLiteral("SERVICE"), bus.baseService())
        .replace(QStringLiteral("PATH"), QString::fromLatin1(kObjectPath))
        .replace(QStringLiteral("INTERFACE"), QString::fromLatin1(kInterface))
        .replace(QStringLiteral("SELF"), QString::number(::getpid()));
    script_ = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/swishy-kwin-XXXXXX.js"));
    if (!script_->open() || script_->write(source.toUtf8()) != source.toUtf8().size() || !script_->flush()) {
        bus.unregisterObject(QString::fromLatin1(kObjectPath));
        receiver_.reset();
        script_.reset();
        return;
    }
    const QString name = QString::fromStdString(pluginName_);
    // One left by an earlier watch of this process first.
    bus.call(kwinCall(QStringLiteral("unloadScript"), {name}), QDBus::Block, 1000);
    const QDBusReply<int> loaded =
        bus.call(kwinCall(QStringLiteral("loadScript"), {script_->fileName(), name}), QDBus::Block, 2000);
    if (!loaded.isValid() || loaded.value() < 0) {
        bus.unregisterObject(QString::fromLatin1(kObjectPath));
        receiver_.reset();
        script_.reset();
        return;
    }
    watching_ = true;
    // Runs the scripts loaded and not yet running: this one.
    bus.call(kwinCall(QStringLiteral("start"), {}), QDBus::Block, 2000);
}

}  // namespace platform::wayland
