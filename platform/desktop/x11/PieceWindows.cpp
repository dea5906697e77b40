#include "platform/desktop/x11/PieceWindows.h"
#include "platform/desktop/x11/MonitorWatch.h"  // before Xlib, whose macros clash with Qt's headers

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <QImage>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/desktop/x11/X11Desktop.h"

namespace platform::x11 {

namespace {

// _MOTIF_WM_HINTS: the decorations field is set, and says none.
constexpr long kMotifDecorationsFlag = 2;

struct Piece {
    Window window = 0;
    PixelRect rect;          // local (work-area) pixels, as last requested
    bool mapped = false;
    bool whole = true;       // its whole rectangle must be put again
};

}  // namespace

struct PieceWindows::Impl {
    Display* display = nullptr;
    XVisualInfo visual{};
    Colormap colormap = 0;
    GC gc = nullptr;
    SurfaceLevel layer = SurfaceLevel::Desktop;
    PixelRect frame;             // where the toy is, root pixels: the work area, unless moved
    PixelRect asked;             // the work area as the shell gave it
    bool placed = false;
    bool dispatching = false;
    QImage buffer;               // the whole work area's frame
    XImage* image = nullptr;     // over the buffer's pixels
    std::vector<Piece> pieces;   // windows, in the order of the last region
    std::vector<PixelRect> region;
    bool regionChanged = false;
    std::vector<PixelRect> changed;  // areas of the buffer drawn since the windows last took them
    int buttonsDown = 0;
    // While Qt's popup menu is open: a window of one clear pixel under its corner that holds the
    // keyboard focus for it, and whether the focus has reached that window yet.
    Window keyboardHolder = 0;
    bool popupOpen = false;
    bool holderFocused = false;
    // The window manager keeps windows below or above the others (it lists both states).
    bool managerHasLevels = false;
    std::unique_ptr<MonitorWatch> monitorWatch;

    Atom atom(const char* name) const { return XInternAtom(display, name, False); }
    bool askManagerForLevels() const;
    void setFrame(const PixelRect& rect);
    void followManager(const Piece& piece, Surface& owner);
    ~Impl();
    Window makeWindow(const PixelRect& rect);
    void setPlacementHints(Window window, const PixelRect& rect);
    void makeImage();
    void put(const Piece& piece, std::size_t index, const PixelRect& area);
    void sync();
    void handle(const XEvent& event, Surface& owner);
    bool overAPiece(int rootX, int rootY) const;
    void showKeyboardHolder(int rootX, int rootY);
    bool handleHolderEvent(const XEvent& event, Surface& owner);
};

PieceWindows::Impl::~Impl() {
    monitorWatch.reset();
    if (!display) return;
    if (image) {
        image->data = nullptr;  // the buffer's pixels are Qt's
        XDestroyImage(image);
    }
    for (const Piece& p : pieces) XDestroyWindow(display, p.window);
    if (keyboardHolder) XDestroyWindow(display, keyboardHolder);
    if (gc) XFreeGC(display, gc);
    if (colormap) XFreeColormap(display, colormap);
    XCloseDisplay(display);
}

Window PieceWindows::Impl::makeWindow(const PixelRect& rect) {
    XSetWindowAttributes attributes{};
    attributes.colormap = colormap;
    attributes.background_pixel = 0;  // clear
    attributes.border_pixel = 0;
    // Exposures: the window manager maps and resizes the window after the program asked, and
    // what was put into it before then is gone (an unmapped window keeps nothing, a resized one
    // is cleared): the exposed areas are put again.
    attributes.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                            LeaveWindowMask | ExposureMask | StructureNotifyMask;
    const Window window = XCreateWindow(display, DefaultRootWindow(display), frame.x + rect.x, frame.y + rect.y,
                                        unsigned(std::max(rect.width, 1)), unsigned(std::max(rect.height, 1)), 0,
                                        visual.depth, InputOutput, visual.visual,
                                        CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
    XClassHint classHint{const_cast<char*>("swishy"), const_cast<char*>("Swishy")};
    XSetClassHint(display, window, &classHint);
    XStoreName(display, window, "Swishy");
    const char name[] = "Swishy";
    XChangeProperty(display, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(name), int(sizeof name - 1));
    const long pid = long(getpid());
    XChangeProperty(display, window, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    // Never the keyboard's: a click on the toy leaves the focus where it was.
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = False;
    hints.initial_state = NormalState;
    XSetWMHints(display, window, &hints);
    const long motif[5] = {kMotifDecorationsFlag, 0, 0, 0, 0};
    XChangeProperty(display, window, atom("_MOTIF_WM_HINTS"), atom("_MOTIF_WM_HINTS"), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(motif), 5);
    // A utility window: no map animation, no place in the window switcher. A window manager
    // without levels (weston's) puts every utility window at (32, 32) whatever position it
    // asks for, and honours it for a normal one.
    const Atom type = atom(managerHasLevels ? "_NET_WM_WINDOW_TYPE_UTILITY" : "_NET_WM_WINDOW_TYPE_NORMAL");
    XChangeProperty(display, window, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&type), 1);
    if (!gc) gc = XCreateGC(display, window, 0, nullptr);
    return window;
}

// The position is the program's, not the window manager's to choose; the states go with every
// map, since a withdrawn window's states are forgotten.
void PieceWindows::Impl::setPlacementHints(Window window, const PixelRect& rect) {
    XSizeHints size{};
    size.flags = USPosition | PPosition | USSize | PSize;
    size.x = frame.x + rect.x;
    size.y = frame.y + rect.y;
    size.width = rect.width;
    size.height = rect.height;
    XSetWMNormalHints(display, window, &size);
    X11Desktop(display).setInitialStates(window, layer == SurfaceLevel::Floating);
}

void PieceWindows::Impl::makeImage() {
    if (image) {
        image->data = nullptr;
        XDestroyImage(image);
        image = nullptr;
    }
    if (buffer.isNull()) return;
    image = XCreateImage(display, visual.visual, 32, ZPixmap, 0, reinterpret_cast<char*>(buffer.bits()),
                         unsigned(buffer.width()), unsigned(buffer.height()), 32, int(buffer.bytesPerLine()));
    // Qt's premultiplied ARGB words in this machine's byte order; Xlib swaps for a server of the other.
    if (image) image->byte_order = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? LSBFirst : MSBFirst;
}

// Puts `area` (local pixels, within the piece) of the buffer into the piece's window, clear
// where a piece before it covers the area.
void PieceWindows::Impl::put(const Piece& piece, std::size_t index, const PixelRect& area) {
    if (!image || area.isEmpty()) return;
    XPutImage(display, piece.window, gc, image, area.x, area.y, area.x - piece.rect.x, area.y - piece.rect.y,
              unsigned(area.width), unsigned(area.height));
    for (std::size_t j = 0; j < index; ++j) {
        if (!pieces[j].mapped) continue;
        const PixelRect shown = pieces[j].rect.intersected(area);
        if (shown.isEmpty()) continue;
        XSetForeground(display, gc, 0);
        XFillRectangle(display, piece.window, gc, shown.x - piece.rect.x, shown.y - piece.rect.y,
                       unsigned(shown.width), unsigned(shown.height));
    }
}

void PieceWindows::Impl::sync() {
    if (!placed || !display) return;
    const PixelRect bounds{0, 0, frame.width, frame.height};
    std::vector<PixelRect> wanted;
    for (const PixelRect& r : region) {
        const PixelRect clipped = r.intersected(bounds);
        if (!clipped.isEmpty()) wanted.push_back(clipped);
    }
    // A piece that moves or resizes uncovers and covers parts of the pieces after it.
    std::vector<PixelRect> exposed = changed;
    for (std::size_t i = 0; i < std::max(wanted.size(), pieces.size()); ++i) {
        if (i >= wanted.size()) {
            Piece& p = pieces[i];
            if (p.mapped) {
                XWithdrawWindow(display, p.window, DefaultScreen(display));
                p.mapped = false;
                exposed.push_back(p.rect);
            }
            continue;
        }
        if (i >= pieces.size()) pieces.push_back({makeWindow(wanted[i]), wanted[i], false, true});
        Piece& p = pieces[i];
        if (!p.mapped) {
            p.rect = wanted[i];
            XMoveResizeWindow(display, p.window, frame.x + p.rect.x, frame.y + p.rect.y, unsigned(p.rect.width),
                              unsigned(p.rect.height));
            setPlacementHints(p.window, p.rect);
            XMapWindow(display, p.window);
            p.mapped = true;
            p.whole = true;
            exposed.push_back(p.rect);
        } else if (!(p.rect == wanted[i])) {
            exposed.push_back(p.rect);
            exposed.push_back(wanted[i]);
            p.rect = wanted[i];
            XMoveResizeWindow(display, p.window, frame.x + p.rect.x, frame.y + p.rect.y, unsigned(p.rect.width),
                              unsigned(p.rect.height));
            p.whole = true;
        }
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        Piece& p = pieces[i];
        if (!p.mapped) continue;
        if (p.whole) {
            put(p, i, p.rect);
            p.whole = false;
            continue;
        }
        for (const PixelRect& area : exposed) put(p, i, area.intersected(p.rect));
    }
    changed.clear();
    regionChanged = false;
    XFlush(display);
}

void PieceWindows::Impl::setFrame(const PixelRect& rect) {
    const bool resized = !placed || rect.width != frame.width || rect.height != frame.height;
    frame = rect;
    placed = true;
    if (resized) {
        buffer = QImage(rect.width, rect.height, QImage::Format_ARGB32_Premultiplied);
        buffer.fill(Qt::transparent);
        makeImage();
    }
    if (!managerHasLevels) {
        region = {{0, 0, frame.width, frame.height}};
        regionChanged = true;
    }
}

// The one window under a window manager that places it itself (weston's puts it below its
// panel and inside a margin of its own): the toy takes the part of the work area from where
// the window landed, so that nothing of it is cut off.
void PieceWindows::Impl::followManager(const Piece& piece, Surface& owner) {
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display, piece.window, DefaultRootWindow(display), 0, 0, &x, &y, &child)) return;
    if (x == frame.x && y == frame.y) return;
    const PixelRect landed{x, y, asked.x + asked.width - x, asked.y + asked.height - y};
    if (landed.width < 100 || landed.height < 100) return;  // nothing sensible to fit into
    setFrame(landed);
    pieces.front().rect = {0, 0, frame.width, frame.height};
    XResizeWindow(display, piece.window, unsigned(frame.width), unsigned(frame.height));
    XFlush(display);
    if (owner.onConfigure) owner.onConfigure();
}

bool PieceWindows::Impl::overAPiece(int rootX, int rootY) const {
    for (const Piece& p : pieces)
        if (p.mapped && p.rect.contains(rootX - frame.x, rootY - frame.y)) return true;
    return false;
}

// The keyboard holder: a managed window that takes the focus (the pieces never do), so that the
// window manager gives this program the keyboard, and Qt's popup, which grabs the keyboard,
// its keys. Mapped at the menu's corner, under the menu, above the windows; clear.
void PieceWindows::Impl::showKeyboardHolder(int rootX, int rootY) {
    const PixelRect at{rootX - frame.x, rootY - frame.y, 1, 1};
    if (!keyboardHolder) {
        keyboardHolder = makeWindow(at);
        XWMHints hints{};
        hints.flags = InputHint | StateHint;
        hints.input = True;
        hints.initial_state = NormalState;
        XSetWMHints(display, keyboardHolder, &hints);
        // Its map (to ask for the focus then) and its focus; it takes no pointer events.
        XSelectInput(display, keyboardHolder, StructureNotifyMask | FocusChangeMask);
    }
    XMoveResizeWindow(display, keyboardHolder, rootX, rootY, 1, 1);
    XSizeHints size{};
    size.flags = USPosition | PPosition | USSize | PSize;
    size.x = rootX;
    size.y = rootY;
    size.width = size.height = 1;
    XSetWMNormalHints(display, keyboardHolder, &size);
    X11Desktop(display).setInitialStates(keyboardHolder, true);
    XMapWindow(display, keyboardHolder);
    XFlush(display);
}

// True when the event was the keyboard holder's. Once mapped it asks the window manager for the
// focus; a focus that goes from it to another window, while the menu is open, is the user
// pressing that window (or the window manager giving it the keyboard): the menu is done with.
// Focus changes that a grab makes (Qt's popup grabbing and letting go of the keyboard) are not.
bool PieceWindows::Impl::handleHolderEvent(const XEvent& event, Surface& owner) {
    if (!keyboardHolder || event.xany.window != keyboardHolder) return false;
    const bool grabbing = event.type == FocusIn || event.type == FocusOut
                              ? event.xfocus.mode == NotifyGrab || event.xfocus.mode == NotifyUngrab
                              : false;
    switch (event.type) {
    case MapNotify:
        if (popupOpen) {
            XEvent activate{};
            activate.xclient.type = ClientMessage;
            activate.xclient.window = keyboardHolder;
            activate.xclient.message_type = atom("_NET_ACTIVE_WINDOW");
            activate.xclient.format = 32;
            activate.xclient.data.l[0] = 1;  // asked by an application
            activate.xclient.data.l[1] = CurrentTime;
            XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                       &activate);
            XFlush(display);
        }
        break;
    case FocusIn:
        if (popupOpen && !grabbing && event.xfocus.detail != NotifyPointer) holderFocused = true;
        break;
    case FocusOut:
        if (popupOpen && holderFocused && !grabbing && event.xfocus.detail != NotifyPointer &&
            event.xfocus.detail != NotifyInferior) {
            holderFocused = false;
            if (owner.onPopupMenuDismissed) owner.onPopupMenuDismissed();
        }
        break;
    default:
        break;
    }
    return true;
}

void PieceWindows::Impl::handle(const XEvent& event, Surface& owner) {
    if (handleHolderEvent(event, owner)) return;
    if (event.type == ConfigureNotify) {
        if (!managerHasLevels && !pieces.empty() && pieces.front().mapped &&
            event.xconfigure.window == pieces.front().window)
            followManager(pieces.front(), owner);
        return;
    }
    if (event.type == Expose) {
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const Piece& p = pieces[i];
            if (p.window != event.xexpose.window || !p.mapped) continue;
            put(p, i,
                p.rect.intersected({p.rect.x + event.xexpose.x, p.rect.y + event.xexpose.y, event.xexpose.width,
                                    event.xexpose.height}));
            XFlush(display);
        }
        return;
    }
    if (!owner.onPointer) return;
    PointerEvent e;
    auto at = [&](int rootX, int rootY) {
        e.x = rootX - frame.x;
        e.y = rootY - frame.y;
    };
    switch (event.type) {
    case ButtonPress:
    case ButtonRelease: {
        const unsigned button = event.xbutton.button;
        if (button >= 4 && button <= 7) return;  // wheel steps: no press of a button
        const bool press = event.type == ButtonPress;
        // The button itself is still in the state of its own press or release.
        const unsigned others = event.xbutton.state & (Button1Mask | Button2Mask | Button3Mask) &
                                ~(button <= 3 ? (Button1Mask << (button - 1)) : 0u);
        buttonsDown = (others ? 1 : 0) + (press ? 1 : 0);
        at(event.xbutton.x_root, event.xbutton.y_root);
        e.kind = press ? PointerEvent::Kind::Press : PointerEvent::Kind::Release;
        e.button = button == Button1   ? PointerButton::Left
                   : button == Button2 ? PointerButton::Middle
                   : button == Button3 ? PointerButton::Right
                                       : PointerButton::Other;
        owner.onPointer(e);
        // The drag held the pointer; released away from every piece, it has left.
        if (!press && buttonsDown == 0 && !overAPiece(event.xbutton.x_root, event.xbutton.y_root)) {
            e.kind = PointerEvent::Kind::Leave;
            owner.onPointer(e);
        }
        return;
    }
    case MotionNotify:
        at(event.xmotion.x_root, event.xmotion.y_root);
        e.kind = PointerEvent::Kind::Motion;
        owner.onPointer(e);
        return;
    case EnterNotify:
        at(event.xcrossing.x_root, event.xcrossing.y_root);
        e.kind = PointerEvent::Kind::Enter;
        owner.onPointer(e);
        return;
    case LeaveNotify:
        // While a button is down the pointer stays ours wherever it goes; from one piece into
        // another it has not left the toy.
        if (buttonsDown > 0 || overAPiece(event.xcrossing.x_root, event.xcrossing.y_root)) return;
        e.kind = PointerEvent::Kind::Leave;
        owner.onPointer(e);
        return;
    default:
        return;
    }
}

PieceWindows::PieceWindows(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
    impl_->monitorWatch = std::make_unique<MonitorWatch>([this] {
        if (onMonitorsChanged) onMonitorsChanged();
    });
}

std::vector<Monitor> PieceWindows::monitors() const {
    return impl_->monitorWatch ? impl_->monitorWatch->monitors() : std::vector<Monitor>{};
}

PieceWindows::~PieceWindows() = default;

std::unique_ptr<PieceWindows> PieceWindows::open(SurfaceLevel layer, std::string* whyNot) {
    auto impl = std::make_unique<Impl>();
    impl->display = XOpenDisplay(nullptr);
    if (!impl->display) {
        if (whyNot) *whyNot = "the X11 display cannot be opened";
        return nullptr;
    }
    if (!XMatchVisualInfo(impl->display, DefaultScreen(impl->display), 32, TrueColor, &impl->visual) ||
        impl->visual.red_mask != 0xff0000 || impl->visual.green_mask != 0xff00 || impl->visual.blue_mask != 0xff) {
        if (whyNot) *whyNot = "the X11 display has no 32-bit visual for translucent windows";
        return nullptr;
    }
    impl->colormap = XCreateColormap(impl->display, DefaultRootWindow(impl->display), impl->visual.visual, AllocNone);
    impl->layer = layer;
    impl->managerHasLevels = impl->askManagerForLevels();
    return std::unique_ptr<PieceWindows>(new PieceWindows(std::move(impl)));
}

int PieceWindows::fd() const { return ConnectionNumber(impl_->display); }

void PieceWindows::dispatch() {
    Impl& d = *impl_;
    if (d.dispatching) return;
    d.dispatching = true;
    while (XPending(d.display) > 0) {
        XEvent event;
        XNextEvent(d.display, &event);
        d.handle(event, *this);
    }
    d.dispatching = false;
}

bool PieceWindows::hasQueuedEvents() const { return XEventsQueued(impl_->display, QueuedAlready) > 0; }

// A lost X11 connection ends the process (Xlib's own handler), as it ends Qt's on the same server.
bool PieceWindows::isAlive() const { return true; }

void PieceWindows::releasePointer() {
    // Synchronously: the menu grabs the pointer next on Qt's own connection, and the server
    // must have ended this press's hold first or that grab fails.
    XUngrabPointer(impl_->display, CurrentTime);
    impl_->buttonsDown = 0;
    XSync(impl_->display, False);
}

void PieceWindows::setPopupMenuOpen(bool open, int x, int y) {
    Impl& d = *impl_;
    if (open == d.popupOpen) return;
    d.popupOpen = open;
    d.holderFocused = false;
    if (open) {
        d.showKeyboardHolder(x, y);
        return;
    }
    // Withdrawn, the window manager gives the focus back to the window that had it before.
    if (d.keyboardHolder) XWithdrawWindow(d.display, d.keyboardHolder, DefaultScreen(d.display));
    XFlush(d.display);
}

bool PieceWindows::Impl::askManagerForLevels() const {
    // The window manager lists the states it honours.
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool above = false, below = false;
    if (XGetWindowProperty(display, DefaultRootWindow(display), atom("_NET_SUPPORTED"), 0, 4096, False, XA_ATOM,
                           &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            above = above || atoms[i] == atom("_NET_WM_STATE_ABOVE");
            below = below || atoms[i] == atom("_NET_WM_STATE_BELOW");
        }
    }
    if (data) XFree(data);
    return above && below;
}

std::string PieceWindows::limitations() const {
    if (impl_->managerHasLevels) return {};
    return "this desktop's window manager keeps no window below or above the others and moves no window once "
           "shown, so the toy is one window over the work area here, where it places it: it takes the clicks over all "
           "of it, and Always on Top and the desktop level have no effect";
}

void PieceWindows::setLevel(SurfaceLevel layer) {
    Impl& d = *impl_;
    if (d.layer == layer) return;
    d.layer = layer;
    const bool top = layer == SurfaceLevel::Floating;
    const X11Desktop manager(d.display);
    for (const Piece& p : d.pieces) {
        if (!p.mapped) continue;
        manager.requestLayer(p.window, top);
        if (top) XRaiseWindow(d.display, p.window);
    }
    XFlush(d.display);
}

SurfaceLevel PieceWindows::level() const { return impl_->layer; }
int PieceWindows::width() const { return impl_->frame.width; }
int PieceWindows::height() const { return impl_->frame.height; }
bool PieceWindows::isConfigured() const { return impl_->placed; }
PixelRect PieceWindows::frameOnScreen() const { return impl_->frame; }

void PieceWindows::place(const PixelRect& workArea) {
    Impl& d = *impl_;
    if (workArea.isEmpty() || (d.placed && workArea == d.asked)) return;
    d.asked = workArea;
    d.setFrame(workArea);
    // Every window moves with the work area: asked for again at the next sync.
    for (Piece& p : d.pieces) {
        if (!p.mapped) continue;
        XMoveWindow(d.display, p.window, d.frame.x + p.rect.x, d.frame.y + p.rect.y);
        p.whole = true;
    }
    XFlush(d.display);
}

void PieceWindows::setInputRegion(const std::vector<PixelRect>& logicalRects) {  // scale 1: device = logical
    // The one window manager met without levels (weston's) also ignores where a shown window
    // asks to move (it keeps only the position a window is first shown at), and shows no
    // unmanaged windows: pieces that move would stay behind. There the toy is one window over
    // the whole work area, placed once.
    if (!impl_->managerHasLevels || logicalRects == impl_->region) return;
    impl_->region = logicalRects;
    impl_->regionChanged = true;
}

void PieceWindows::present(const std::vector<PixelRect>& logicalAreas, const DrawFunction& draw) {
    Impl& d = *impl_;
    if (!d.placed || d.buffer.isNull()) return;
    const PixelRect bounds{0, 0, d.frame.width, d.frame.height};
    for (const PixelRect& a : logicalAreas) {
        const PixelRect area = a.intersected(bounds);
        if (area.isEmpty()) continue;
        draw(d.buffer, area);
        d.changed.push_back(area);
    }
    d.sync();
    // The window manager may move the one window after it is shown (weston's puts it below its
    // panel once its shell has it): asked after each frame there, one round trip.
    if (!d.managerHasLevels && !d.pieces.empty() && d.pieces.front().mapped) d.followManager(d.pieces.front(), *this);
}

void PieceWindows::commitState() {
    if (impl_->regionChanged) impl_->sync();
}

std::vector<PixelRect> PieceWindows::windowsOnScreen() const {
    std::vector<PixelRect> rects;
    for (const Piece& p : impl_->pieces)
        if (p.mapped)
            rects.push_back({impl_->frame.x + p.rect.x, impl_->frame.y + p.rect.y, p.rect.width, p.rect.height});
    return rects;
}

}  // namespace platform::x11
