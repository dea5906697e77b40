#include "platform/render/GuiApplication.h"

#include <cstdlib>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>

namespace platform {

namespace {

// The offscreen platform warns when XDG_RUNTIME_DIR is unset (as under CI, cron or a build
// machine), though nothing here uses that directory; every other message goes through unchanged.
QtMessageHandler previousHandler = nullptr;
void quietHeadlessMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
    if (previousHandler) previousHandler(type, context, message);
}

}  // namespace

bool ensureGuiApplication() {
    if (QCoreApplication* app = QCoreApplication::instance()) return qobject_cast<QGuiApplication*>(app) != nullptr;

    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);

    // Qt keeps argc and argv for the application's lifetime, and removes the arguments it reads.
    static char name[] = "swishy";
    static char platformOption[] = "-platform";
    static char platformName[] = "offscreen";
    static char* argv[4];
    static int argc;
    argv[0] = name;
    argv[1] = platformOption;
    argv[2] = platformName;
    argv[3] = nullptr;
    argc = 3;
    // Never deleted: destroying it during static destruction would race other Qt globals, and
    // the offscreen platform holds nothing that needs releasing.
    previousHandler = qInstallMessageHandler(quietHeadlessMessages);
    new QGuiApplication(argc, argv);
    return true;
}

}  // namespace platform
