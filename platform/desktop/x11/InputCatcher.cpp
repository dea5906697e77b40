#include "platform/desktop/x11/InputCatcher.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

#include <xcb/xcb.h>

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
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.event_mask =
            ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask;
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
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~Impl() override {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        XDestroyWindow(display_, window_);
        XFreeCursor(display_, cursor_);
        XFlush(display_);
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

}  // namespace platform::x11
