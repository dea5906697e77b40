#include "platform/desktop/x11/InputCatcher.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <utility>

#include "platform/desktop/x11/X11Desktop.h"

// Last: Xlib defines macros (Status, None, Bool) that clash with Qt's headers.
#include <X11/Xlib.h>
#include <X11/cursorfont.h>

namespace platform::x11 {

namespace {

Qt::MouseButton qtButton(int button) {
    switch (button) {
    case 1: return Qt::LeftButton;
    case 2: return Qt::MiddleButton;
    case 3: return Qt::RightButton;
    case 8: return Qt::BackButton;
    case 9: return Qt::ForwardButton;
    default: return Qt::NoButton;  // 4 to 7 are the wheel's steps
    }
}

// The buttons and modifiers of a core event's state (as it was before the event).
Qt::MouseButtons qtButtons(unsigned state) {
    Qt::MouseButtons buttons;
    if (state & Button1Mask) buttons |= Qt::LeftButton;
    if (state & Button2Mask) buttons |= Qt::MiddleButton;
    if (state & Button3Mask) buttons |= Qt::RightButton;
    return buttons;
}

Qt::KeyboardModifiers qtModifiers(unsigned state) {
    Qt::KeyboardModifiers modifiers;
    if (state & ShiftMask) modifiers |= Qt::ShiftModifier;
    if (state & ControlMask) modifiers |= Qt::ControlModifier;
    if (state & Mod1Mask) modifiers |= Qt::AltModifier;
    if (state & Mod4Mask) modifiers |= Qt::MetaModifier;
    return modifiers;
}

}  // namespace

class InputCatcher::Impl : public QAbstractNativeEventFilter {
public:
    Impl(Display* display, QWindow& overlay) : display_(display), overlay_(&overlay) {
        overlayId_ = static_cast<Window>(overlay.winId());
        // The pointer's events on a connection of their own, read when the owner says: a
        // connection of Qt's wakes its reader thread and then the main thread for each one.
        events_ = xcb_connect(DisplayString(display_), nullptr);
        if (xcb_connection_has_error(events_)) {
            xcb_disconnect(events_);
            events_ = nullptr;
        }
        constexpr long pointerMask =
            ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask;
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.event_mask = events_ ? 0 : pointerMask;
        // Presses on it go nowhere else: not to the root window, where a window manager may open
        // its own menu.
        attributes.do_not_propagate_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
        attributes.cursor = XCreateFontCursor(display_, XC_left_ptr);
        cursor_ = attributes.cursor;
        window_ = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, CopyFromParent, InputOnly,
                                CopyFromParent, CWOverrideRedirect | CWEventMask | CWDontPropagate | CWCursor,
                                &attributes);
        // Nothing until the first shape arrives.
        X11Desktop(display_).setInputShape(window_, {});
        if (events_) {
            // The window must exist at the server before the other connection names it. Only one
            // client may take a window's presses: where that fails, Qt's connection takes them.
            XSync(display_, False);
            const std::uint32_t mask = std::uint32_t(pointerMask);
            const xcb_void_cookie_t asked =
                xcb_change_window_attributes_checked(events_, window_, XCB_CW_EVENT_MASK, &mask);
            xcb_generic_error_t* error = xcb_request_check(events_, asked);
            if (error) {
                std::free(error);
                xcb_disconnect(events_);
                events_ = nullptr;
                XSelectInput(display_, window_, pointerMask);
            }
        }
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~Impl() override {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        XDestroyWindow(display_, window_);
        XFreeCursor(display_, cursor_);
        XFlush(display_);
        std::free(queued_);
        if (events_) xcb_disconnect(events_);
    }

    int fd() const { return events_ ? xcb_get_file_descriptor(events_) : -1; }
    bool failed() const { return events_ && xcb_connection_has_error(events_); }

    void dispatch() {
        if (!events_) return;
        while (xcb_generic_event_t* event = next(false)) {
            // Of a run of motions only the last is news (Qt drops the others the same way).
            const bool motion = (event->response_type & 0x7f) == XCB_MOTION_NOTIFY;
            if (!(motion && queuedMotion())) pointerEvent(event);
            std::free(event);
        }
    }

    bool hasQueuedEvents() {
        if (!events_) return false;
        if (!queued_) queued_ = xcb_poll_for_queued_event(events_);
        return queued_ != nullptr;
    }

    void releasePointer() {
        if (!events_) return;  // the press's hold is Qt's connection's: its popup's grab takes over
        // Synchronously: the menu grabs the pointer next on Qt's connection, and the server must
        // have ended this connection's hold first or that grab fails.
        xcb_ungrab_pointer(events_, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(events_, xcb_get_input_focus(events_), nullptr));
    }

    void attach() {
        // The overlay's ancestor that is a child of the root: what the window manager stacks.
        Window top = overlayId_;
        for (;;) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display_, top, &root, &parent, &children, &count)) return;
            if (children) XFree(children);
            if (parent == root || parent == 0) break;
            top = parent;
        }
        // The overlay's own structure events reach Qt's connection already (a second selection
        // here would replace Qt's); a frame's are asked for.
        if (top != top_ && top != overlayId_) XSelectInput(display_, top, StructureNotifyMask);
        top_ = top;
        XWindowAttributes attributes{};
        topMapped_ = XGetWindowAttributes(display_, top_, &attributes) && attributes.map_state == IsViewable;
        follow();
    }

    Window window() const { return window_; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if (pointerEvent(event)) return true;
        switch (event->response_type & 0x7f) {
        case XCB_CONFIGURE_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            // The top-level window moved, changed size or was restacked; or the overlay moved
            // inside its frame.
            if (top_ && (e->window == top_ || e->window == overlayId_)) follow();
            return false;
        }
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (!top_ || e->window != top_) return false;
            topMapped_ = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            follow();
            return false;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
            if (top_ && e->window == overlayId_) attach();  // a new frame, or none
            return false;
        }
        default: return false;
        }
    }

private:
    // The catcher's own pointer events, handed to the overlay; false for any other event.
    bool pointerEvent(const xcb_generic_event_t* event) {
        switch (event->response_type & 0x7f) {
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE:
        case XCB_MOTION_NOTIFY: {
            // Press, release and motion share their layout.
            const auto* e = reinterpret_cast<const xcb_button_press_event_t*>(event);
            if (e->event != window_) return false;
            pointer(*e, event->response_type & 0x7f);
            return true;
        }
        case XCB_ENTER_NOTIFY:
        case XCB_LEAVE_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_enter_notify_event_t*>(event);
            if (e->event != window_) return false;
            crossing(*e, (event->response_type & 0x7f) == XCB_ENTER_NOTIFY);
            return true;
        }
        default: return false;
        }
    }

    // The next event of the own connection: the one looked at ahead, else what has arrived
    // (read off the socket unless `queuedOnly`).
    xcb_generic_event_t* next(bool queuedOnly) {
        if (xcb_generic_event_t* event = std::exchange(queued_, nullptr)) return event;
        return queuedOnly ? xcb_poll_for_queued_event(events_) : xcb_poll_for_event(events_);
    }

    // Whether the event after the current one, among those already read, is a motion.
    bool queuedMotion() {
        if (!queued_) queued_ = next(true);
        return queued_ && (queued_->response_type & 0x7f) == XCB_MOTION_NOTIFY;
    }

    // Over the overlay exactly, directly above its top-level window, shown while that is.
    void follow() {
        Window root = 0, child = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        if (!XGetGeometry(display_, overlayId_, &root, &x, &y, &width, &height, &border, &depth)) return;
        if (!XTranslateCoordinates(display_, overlayId_, root, 0, 0, &x, &y, &child)) return;
        XWindowChanges changes{};
        changes.x = x;
        changes.y = y;
        changes.width = int(width);
        changes.height = int(height);
        changes.sibling = top_;
        changes.stack_mode = Above;
        XConfigureWindow(display_, window_, CWX | CWY | CWWidth | CWHeight | CWSibling | CWStackMode, &changes);
        if (topMapped_ != mapped_) {
            mapped_ = topMapped_;
            if (mapped_)
                XMapWindow(display_, window_);
            else
                XUnmapWindow(display_, window_);
        }
        XFlush(display_);
    }

    void pointer(const xcb_button_press_event_t& e, int kind) {
        if (!overlay_) return;
        const double dpr = overlay_->devicePixelRatio();
        const QPointF local(e.event_x / dpr, e.event_y / dpr);
        const QPointF global(e.root_x / dpr, e.root_y / dpr);
        Qt::MouseButtons buttons = qtButtons(e.state);
        Qt::MouseButton button = Qt::NoButton;
        QEvent::Type type = QEvent::MouseMove;
        if (kind != XCB_MOTION_NOTIFY) {
            button = qtButton(e.detail);
            if (button == Qt::NoButton) return;
            if (kind == XCB_BUTTON_PRESS) {
                type = QEvent::MouseButtonPress;
                buttons |= button;
            } else {
                type = QEvent::MouseButtonRelease;
                buttons &= ~button;
            }
        }
        QMouseEvent mouse(type, local, local, global, button, buttons, qtModifiers(e.state));
        mouse.setTimestamp(e.time);
        QCoreApplication::sendEvent(overlay_, &mouse);
    }

    void crossing(const xcb_enter_notify_event_t& e, bool enter) {
        if (!overlay_ || e.detail == XCB_NOTIFY_DETAIL_INFERIOR) return;
        if (enter) {
            const double dpr = overlay_->devicePixelRatio();
            const QPointF local(e.event_x / dpr, e.event_y / dpr);
            QEnterEvent event(local, local, QPointF(e.root_x / dpr, e.root_y / dpr));
            QCoreApplication::sendEvent(overlay_, &event);
        } else {
            QEvent event(QEvent::Leave);
            QCoreApplication::sendEvent(overlay_, &event);
        }
    }

    Display* display_;
    xcb_connection_t* events_ = nullptr;    // the pointer's events, or null: they come on Qt's
    xcb_generic_event_t* queued_ = nullptr;  // read off events_ and looked at, not handled yet
    QPointer<QWindow> overlay_;
    Window overlayId_ = 0;
    Window window_ = 0;
    Window top_ = 0;  // 0 until attached
    Cursor cursor_ = 0;
    bool topMapped_ = false;
    bool mapped_ = false;
};

std::unique_ptr<InputCatcher> InputCatcher::create(QWindow& overlay) {
    auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!app || !app->display()) return nullptr;
    return std::unique_ptr<InputCatcher>(new InputCatcher(std::make_unique<Impl>(app->display(), overlay)));
}

InputCatcher::InputCatcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
InputCatcher::~InputCatcher() = default;

void InputCatcher::attach() { impl_->attach(); }
unsigned long InputCatcher::window() const { return impl_->window(); }
int InputCatcher::fd() const { return impl_->fd(); }
bool InputCatcher::failed() const { return impl_->failed(); }
void InputCatcher::dispatch() { impl_->dispatch(); }
bool InputCatcher::hasQueuedEvents() const { return impl_->hasQueuedEvents(); }
void InputCatcher::releasePointer() { impl_->releasePointer(); }

}  // namespace platform::x11
