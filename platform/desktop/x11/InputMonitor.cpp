#include "platform/desktop/x11/InputMonitor.h"

#include <QEnterEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QSocketNotifier>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <cmath>
#include <vector>

#include "platform/desktop/x11/X11Desktop.h"

namespace platform::x11 {

namespace {

// Raw events 2.1 and later reach root-window listeners regardless of grabs (2.0 ones do not).
constexpr int kMajor = 2;
constexpr int kMinor = 2;

Display* openOwnConnection() {
    auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!app || !app->display()) return nullptr;
    return XOpenDisplay(DisplayString(app->display()));
}

}  // namespace

// Pointer events of the overlay window, seen before Qt delivers them (and never consumed).
class WindowPointerFilter : public QObject {
public:
    explicit WindowPointerFilter(InputMonitor& monitor) : monitor_(monitor) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        using Kind = InputCache::WindowPointer;
        auto* window = qobject_cast<QWindow*>(watched);
        auto reading = [window](const QSinglePointEvent* e) {
            // The window's own coordinates in device pixels, as the server reports them.
            const double dpr = window ? window->devicePixelRatio() : 1.0;
            InputState r;
            r.x = int(std::lround(e->position().x() * dpr));
            r.y = int(std::lround(e->position().y() * dpr));
            r.secondary = e->buttons().testFlag(Qt::RightButton);
            r.alt = e->modifiers().testFlag(Qt::AltModifier);
            return r;
        };
        switch (event->type()) {
        case QEvent::Enter:
            monitor_.cache_.windowPointer(Kind::Enter, reading(static_cast<QEnterEvent*>(event)));
            monitor_.wake();
            break;
        case QEvent::Leave:
            monitor_.cache_.windowPointer(Kind::Leave, {});
            monitor_.wake();
            break;
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            const Kind kind = event->type() == QEvent::MouseMove            ? Kind::Motion
                              : event->type() == QEvent::MouseButtonPress ? Kind::Press
                                                                          : Kind::Release;
            monitor_.cache_.windowPointer(kind, reading(static_cast<QMouseEvent*>(event)));
            monitor_.wake();
            break;
        }
        default: break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    InputMonitor& monitor_;
};

InputMonitor::InputMonitor() {
    Display* display = openOwnConnection();
    if (!display) return;
    int event = 0, error = 0;
    int major = kMajor, minor = kMinor;
    if (!XQueryExtension(display, "XInputExtension", &opcode_, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 1)) {
        XCloseDisplay(display);
        return;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawMotion);
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    for (int screen = 0; screen < ScreenCount(display); ++screen)
        XISelectEvents(display, RootWindow(display, screen), &mask, 1);
    XFlush(display);
    display_ = display;
    readKeycodes();

    notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(display_), QSocketNotifier::Read);
    notifier_->setEnabled(false);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        drain();
        wake();
    });
}

InputMonitor::~InputMonitor() {
    windowFilter_.reset();  // a QObject's destructor also takes it off the window's filters
    notifier_.reset();
    if (display_) XCloseDisplay(display_);
}

void InputMonitor::watch(QWindow* window) {
    if (!display_ || !window) return;
    if (!windowFilter_) windowFilter_ = std::make_unique<WindowPointerFilter>(*this);
    window->installEventFilter(windowFilter_.get());
}

void InputMonitor::readKeycodes() {
    std::vector<unsigned int> alt;
    if (XModifierKeymap* map = XGetModifierMapping(display_)) {
        for (int i = 0; i < map->max_keypermod; ++i)
            if (const KeyCode code = map->modifiermap[Mod1MapIndex * map->max_keypermod + i]) alt.push_back(code);
        XFreeModifiermap(map);
    }
    cache_.setKeycodes(XKeysymToKeycode(display_, XK_space), std::move(alt));
}

void InputMonitor::drain() {
    if (!display_) return;
    // XPending reads what has arrived on the socket without waiting for more.
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        handle(event);
    }
}

void InputMonitor::handle(XEvent& event) {
    if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
        readKeycodes();
        return;
    }
    XGenericEventCookie& cookie = event.xcookie;
    if (cookie.type != GenericEvent || cookie.extension != opcode_) return;
    if (cookie.evtype == XI_RawMotion) {  // the place is read at the tick: no need for the data
        cache_.pointerMoved();
        return;
    }
    if (!XGetEventData(display_, &cookie)) {
        cache_.invalidate();
        return;
    }
    const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
    switch (cookie.evtype) {
    case XI_RawButtonPress: cache_.buttonPressed(raw->detail); break;
    case XI_RawButtonRelease: cache_.buttonReleased(raw->detail); break;
    case XI_RawKeyPress: cache_.keyPressed(static_cast<unsigned int>(raw->detail)); break;
    case XI_RawKeyRelease: cache_.keyReleased(static_cast<unsigned int>(raw->detail)); break;
    default: break;
    }
    XFreeEventData(display_, &cookie);
}

InputState InputMonitor::sample(unsigned long window) {
    if (!display_) return {};
    asleep_ = false;
    if (notifier_) notifier_->setEnabled(false);
    drain();
    if (cache_.needsPointer()) {
        const InputState reading = X11Desktop::queryPointer(display_, window);
        cache_.storePointer(reading);
    }
    if (cache_.needsSpace()) {
        cache_.storeSpace(X11Desktop::spaceDown(display_));
    }
    // Replies may have brought events in behind them; they count for the next sample.
    return cache_.sample();
}

void InputMonitor::sleep() {
    if (!display_ || asleep_) return;
    asleep_ = true;
    // Events already read into Xlib's queue would not make the socket readable: take them now.
    drain();
    if (!cache_.steady()) {
        wake();
        return;
    }
    if (notifier_) notifier_->setEnabled(true);
}

void InputMonitor::wake() {
    if (!asleep_) return;
    asleep_ = false;
    if (notifier_) notifier_->setEnabled(false);
    if (onActivity) onActivity();
}

}  // namespace platform::x11
