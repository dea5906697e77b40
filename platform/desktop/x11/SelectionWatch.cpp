#include "platform/desktop/x11/SelectionWatch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <cstdint>

#include <xcb/xcb.h>

// Last: Xlib defines macros (Status, None, Bool) that clash with Qt's headers.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace platform::x11 {

namespace {

// XFixes' selection-notify event as it arrives on the wire (Qt hands over xcb events).
struct SelectionNotifyEvent {
    std::uint8_t responseType;
    std::uint8_t subtype;
    std::uint16_t sequence;
    std::uint32_t window;
    std::uint32_t owner;
    std::uint32_t selection;
    std::uint32_t timestamp;
    std::uint32_t selectionTimestamp;
};

}  // namespace

SelectionWatch::SelectionWatch(const std::string& prefix, std::function<void()> onChange)
    : onChange_(std::move(onChange)) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) return;
    int eventBase = 0, errorBase = 0;
    if (!XFixesQueryExtension(display, &eventBase, &errorBase)) return;
    selection_ = prefix + std::to_string(DefaultScreen(display));
    notifyEvent_ = eventBase + XFixesSelectionNotify;
    atom_ = XInternAtom(display, selection_.c_str(), False);
    XFixesSelectSelectionInput(display, DefaultRootWindow(display), atom_,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    XFlush(display);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

SelectionWatch::~SelectionWatch() {
    if (atom_ && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool SelectionWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !message) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != notifyEvent_) return false;
    const auto* notify = static_cast<const SelectionNotifyEvent*>(message);
    if (notify->selection != atom_ || queued_) return false;
    // Several events may come at once (Qt watches some selections too): one callback for them.
    queued_ = true;
    QTimer::singleShot(0, this, [this] {
        queued_ = false;
        if (onChange_) onChange_();
    });
    return false;  // others may want it too
}

}  // namespace platform::x11
