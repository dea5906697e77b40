#include "main/app/Desktop.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QThreadPool>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "main/app/AppDelegate.h"
#include "main/app/SecondStart.h"
#include "main/app/SingleInstanceGuard.h"
#include "main/app/TestHooks.h"
#include "platform/desktop/DesktopServices.h"
#include "platform/desktop/Services.h"
#include "platform/desktop/WindowSystem.h"

namespace swishy {

namespace {

// SIGINT, SIGTERM and SIGHUP (the session or terminal going away) end the event loop through a
// socket pair: the handler only writes a byte, the loop reads it and quits as the menu's Quit
// does, so the test control's socket and the rest are cleaned up on the way out.
int signalPipe[2] = {-1, -1};

void onQuitSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

std::unique_ptr<QSocketNotifier> quitOnSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) return nullptr;
    struct sigaction action{};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    auto notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [] {
        char buffer[16];
        while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        AppDelegate::terminate();
    });
    return notifier;
}

}  // namespace

int runDesktop(int argc, char** argv, std::optional<platform::DesktopPath> forced) {
    // A second start (autostart plus a click in the menu) says so and leaves the first one be.
    if (int status = 0; !ensureSingleInstance(&status)) return status;
    // The path, once: in a Wayland session the layer shell where the compositor offers it, else
    // X11 (XWayland inside a Wayland session); forced by --backend or SWISHY_BACKEND. A platform
    // other than Wayland's or X11's is left as it is (tests).
    platform::DesktopChoice choice = platform::chooseDesktop(forced);
    if (!choice.problem.empty()) {
        std::fprintf(stderr, "%s\n", choice.problem.c_str());
        return 1;
    }
    const std::string& platformName = choice.qtPlatform;
    if (platformName != platform::processEnv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", platformName.c_str(), 1);
    if (const std::string problem = platform::displayProblem(platformName); !problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }

    platform::installDesktopServices();
    if (const std::string notice = platform::sessionNotice(choice); !notice.empty())
        platform::services().log->line(notice);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("swishy"));
    QApplication::setApplicationDisplayName(QStringLiteral("Swishy"));
    // A closed dialog must not end a program whose only other window is a tool window.
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt's painter hands the blending of a long run of spans (a thin line's pixels) to the global
    // pool, a few pieces at once, and waits. The frames' areas are small: one helper thread does
    // those pieces as fast as several, and only one thread is woken for them instead of each.
    QThreadPool::globalInstance()->setMaxThreadCount(1);

    AppDelegate delegate;
    std::string why;
    delegate.surface = platform::openSurface(choice, &why);
    if (!delegate.surface) {
        std::fprintf(stderr, "swishy: the overlay cannot be shown: %s\n", why.c_str());
        return 1;
    }
    delegate.openWindowWatch = [path = choice.path] { return platform::watchWindows(path); };
    if (const std::string limits = delegate.surface->limitations(); !limits.empty())
        platform::services().log->line("swishy: " + limits);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] { delegate.shutDown(); });
    const auto quitNotifier = quitOnSignals();

    // A second start makes this one answer on screen, once a second at most.
    const platform::SystemClock secondStartClock;
    const SecondStart secondStart(secondStartDirectories(), secondStartClock, [&delegate] { delegate.answerSecondStart(); });

    // The end-to-end tests' remote control, in test builds only.
    std::unique_ptr<QObject> hooks = startTestHooks(delegate);

    // Launching finishes once the event loop runs, so that a quit during launch is honoured.
    QTimer::singleShot(0, &delegate, [&delegate] { delegate.launch(); });
    const int status = app.exec();
    hooks.reset();
    return status;
}

}  // namespace swishy
