#include "platform/desktop/x11/X11Desktop.h"

#include <QGuiApplication>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

#include <cstring>
#include <string>

#include <sys/ipc.h>
#include <sys/shm.h>

namespace platform::x11 {

namespace {

constexpr long kAllDesktops = 0xFFFFFFFF;
constexpr long kSourceApplication = 1;  // _NET_WM_STATE requests from a normal application
constexpr long kStateRemove = 0;
constexpr long kStateAdd = 1;

bool hasXFixes(Display* display) {
    int event = 0, error = 0;
    return XFixesQueryExtension(display, &event, &error);
}

// The non-empty rectangles, as X11 takes them.
std::vector<XRectangle> toXRectangles(const std::vector<PixelRect>& rects) {
    std::vector<XRectangle> xrects;
    xrects.reserve(rects.size());
    for (const PixelRect& r : rects) {
        if (r.isEmpty()) continue;
        xrects.push_back({short(r.x), short(r.y), static_cast<unsigned short>(r.width),
                          static_cast<unsigned short>(r.height)});
    }
    return xrects;
}

// Frees an XImage's header; its pixels belong to someone else (the caller, or the segment).
void destroyHeader(XImage* image) {
    if (!image) return;
    image->data = nullptr;
    XDestroyImage(image);
}

// Set by the error handler while a segment is being attached: the server could not share it.
bool attachFailed = false;
int onAttachError(Display*, XErrorEvent*) {
    attachFailed = true;
    return 0;
}

// Whether the display is on this machine (a Unix socket), the only place memory can be shared.
bool localDisplay(Display* display) {
    const char* name = DisplayString(display);
    return name && (name[0] == ':' || std::strncmp(name, "unix", 4) == 0);
}

}  // namespace

X11Desktop::X11Desktop() {
    auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!app || !app->display() || !hasXFixes(app->display())) return;
    display_ = app->display();
}

bool X11Desktop::canConnect() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XCloseDisplay(display);
    return true;
}

X11Desktop::~X11Desktop() {
    if (display_ && imageGc_) XFreeGC(display_, static_cast<GC>(imageGc_));
    releaseFrameBuffer();
}

QImage X11Desktop::frameBuffer(int width, int height) {
    releaseFrameBuffer();
    if (width <= 0 || height <= 0) return {};
    const std::size_t size = std::size_t(width) * std::size_t(height) * 4;
    if (display_ && localDisplay(display_) && XShmQueryExtension(display_)) {
        const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        void* data = id >= 0 ? shmat(id, nullptr, 0) : reinterpret_cast<void*>(-1);
        if (data != reinterpret_cast<void*>(-1)) {
            XShmSegmentInfo info{};
            info.shmid = id;
            info.shmaddr = static_cast<char*>(data);
            info.readOnly = True;
            // The attach's error, if any (another machine's or another namespace's server), comes
            // back to this handler by the round trip, not as a warning on Qt's connection.
            XSync(display_, False);
            attachFailed = false;
            const XErrorHandler previous = XSetErrorHandler(onAttachError);
            const bool sent = XShmAttach(display_, &info);
            XSync(display_, False);
            XSetErrorHandler(previous);
            if (sent && !attachFailed) {
                shm_ = {static_cast<unsigned char*>(data), width, height};
                shmInfo_ = new XShmSegmentInfo(info);
            } else {
                shmdt(data);
            }
        }
        // Gone as soon as both sides have let go of it, also when the program is killed.
        if (id >= 0) shmctl(id, IPC_RMID, nullptr);
    }
    if (!shm_.data) return QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    return QImage(shm_.data, width, height, width * 4, QImage::Format_ARGB32_Premultiplied);
}

void X11Desktop::releaseFrameBuffer() {
    destroyHeader(static_cast<XImage*>(shmImage_));
    shmImage_ = nullptr;
    if (!shm_.data) return;
    auto* info = static_cast<XShmSegmentInfo*>(shmInfo_);
    // After every put that reads it: the requests are taken in order.
    XShmDetach(display_, info);
    XFlush(display_);
    shmdt(shm_.data);
    delete info;
    shmInfo_ = nullptr;
    shm_ = {};
}

unsigned long X11Desktop::atom(const char* name) const { return XInternAtom(display_, name, False); }

void X11Desktop::setInitialStates(unsigned long window, bool above) const {
    if (!display_) return;
    const Atom states[] = {Atom(atom("_NET_WM_STATE_SKIP_TASKBAR")), Atom(atom("_NET_WM_STATE_SKIP_PAGER")),
                           Atom(atom(above ? "_NET_WM_STATE_ABOVE" : "_NET_WM_STATE_BELOW"))};
    XChangeProperty(display_, window, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states), 3);
    const long desktop = kAllDesktops;
    XChangeProperty(display_, window, atom("_NET_WM_DESKTOP"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&desktop), 1);
    flush();
}

void X11Desktop::sendState(unsigned long window, bool add, const char* first, const char* second) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom("_NET_WM_STATE");
    event.xclient.format = 32;
    event.xclient.data.l[0] = add ? kStateAdd : kStateRemove;
    event.xclient.data.l[1] = long(atom(first));
    event.xclient.data.l[2] = second ? long(atom(second)) : 0;
    event.xclient.data.l[3] = kSourceApplication;
    XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
}

void X11Desktop::requestLayer(unsigned long window, bool above) const {
    if (!display_) return;
    sendState(window, false, above ? "_NET_WM_STATE_BELOW" : "_NET_WM_STATE_ABOVE", nullptr);
    sendState(window, true, above ? "_NET_WM_STATE_ABOVE" : "_NET_WM_STATE_BELOW", nullptr);
    // The window manager keeps these as they were set before mapping; say them again in case.
    sendState(window, true, "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER");
    flush();
}

void X11Desktop::requestAllDesktops(unsigned long window) const {
    if (!display_) return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom("_NET_WM_DESKTOP");
    event.xclient.format = 32;
    event.xclient.data.l[0] = kAllDesktops;
    event.xclient.data.l[1] = kSourceApplication;
    XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    flush();
}

void X11Desktop::setInputShape(unsigned long window, const std::vector<PixelRect>& rects) const {
    if (!display_) return;
    std::vector<XRectangle> xrects = toXRectangles(rects);
    const XserverRegion region = XFixesCreateRegion(display_, xrects.data(), int(xrects.size()));
    XFixesSetWindowShapeRegion(display_, window, ShapeInput, 0, 0, region);
    XFixesDestroyRegion(display_, region);
}

void X11Desktop::changeBoundingShape(unsigned long window, ShapeChange change,
                                     const std::vector<PixelRect>& rects) const {
    if (!display_) return;
    if (change != ShapeChange::Set && rects.empty()) return;
    std::vector<XRectangle> xrects = toXRectangles(rects);
    const int op = change == ShapeChange::Set ? ShapeSet : change == ShapeChange::Add ? ShapeUnion : ShapeSubtract;
    XShapeCombineRectangles(display_, window, ShapeBounding, 0, 0, xrects.data(), int(xrects.size()), op, Unsorted);
    if (change == ShapeChange::Set) flush();
}

void X11Desktop::clearBoundingShape(unsigned long window) const {
    if (!display_) return;
    XShapeCombineMask(display_, window, ShapeBounding, 0, 0, None, ShapeSet);
    flush();
}

void X11Desktop::clearBackground(unsigned long window) const {
    if (!display_) return;
    XSetWindowBackgroundPixmap(display_, window, None);
    flush();
}

bool X11Desktop::compositorRunning() const {
    if (!display_) return true;
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display_));
    return XGetSelectionOwner(display_, atom(name.c_str())) != None;
}

std::optional<InputState> X11Desktop::queryPointer(unsigned long window) const {
    if (!display_) return std::nullopt;
    return queryPointer(display_, window);
}

InputState X11Desktop::queryPointer(Display* display, unsigned long window) {
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    InputState state;
    state.sameScreen = XQueryPointer(display, window, &root, &child, &rootX, &rootY, &x, &y, &mask);
    state.x = x;
    state.y = y;
    state.secondary = (mask & Button3Mask) != 0;
    state.alt = (mask & Mod1Mask) != 0;
    return state;
}

bool X11Desktop::spaceDown() const { return display_ && spaceDown(display_); }

bool X11Desktop::spaceDown(Display* display) {
    const unsigned int code = XKeysymToKeycode(display, XK_space);
    if (code == 0) return false;  // no key makes Space
    char keys[32] = {};
    XQueryKeymap(display, keys);
    return (keys[code / 8] >> (code % 8)) & 1;
}

void X11Desktop::flush() const {
    if (display_) XFlush(display_);
}

void X11Desktop::setClearBackground(unsigned long window) const {
    if (display_ && window) XSetWindowBackground(display_, window, 0);
}

bool X11Desktop::putImage(unsigned long window, const unsigned char* pixels, int width, int height, int bytesPerLine,
                          int x, int y) const {
    if (!display_ || !window || width <= 0 || height <= 0) return false;
    if (window != imageWindow_) {  // one round trip per window, not per frame
        if (imageGc_) XFreeGC(display_, static_cast<GC>(imageGc_));
        destroyHeader(static_cast<XImage*>(shmImage_));  // made for the other window's visual
        shmImage_ = nullptr;
        imageWindow_ = window;
        imageVisual_ = imageGc_ = nullptr;
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display_, window, &attributes) && (attributes.depth == 32 || attributes.depth == 24) &&
            attributes.visual &&
            attributes.visual->c_class == TrueColor && attributes.visual->red_mask == 0xff0000 &&
            attributes.visual->green_mask == 0x00ff00 && attributes.visual->blue_mask == 0x0000ff) {
            imageVisual_ = attributes.visual;
            imageDepth_ = attributes.depth;
            imageGc_ = XCreateGC(display_, window, 0, nullptr);
        }
    }
    if (!imageVisual_ || !imageGc_) return false;
    const std::size_t stride = std::size_t(shm_.width) * 4;
    if (shm_.data && pixels >= shm_.data && pixels < shm_.data + stride * std::size_t(shm_.height) &&
        std::size_t(bytesPerLine) == stride) {
        if (!shmImage_) {
            auto* info = static_cast<XShmSegmentInfo*>(shmInfo_);
            XImage* image = XShmCreateImage(display_, static_cast<Visual*>(imageVisual_), unsigned(imageDepth_),
                                            ZPixmap, info->shmaddr, info, unsigned(shm_.width), unsigned(shm_.height));
            if (image && image->bytes_per_line == bytesPerLine && image->bits_per_pixel == 32)
                shmImage_ = image;
            else
                destroyHeader(image);
        }
        if (auto* image = static_cast<XImage*>(shmImage_)) {
            const std::size_t offset = std::size_t(pixels - shm_.data);
            XShmPutImage(display_, window, static_cast<GC>(imageGc_), image, int(offset % stride / 4),
                         int(offset / stride), x, y, unsigned(width), unsigned(height), False);
            return true;
        }
    }
    // Xlib converts to the server's byte order where it differs, and splits a request too big.
    XImage* image = XCreateImage(display_, static_cast<Visual*>(imageVisual_), unsigned(imageDepth_), ZPixmap, 0,
                                 const_cast<char*>(reinterpret_cast<const char*>(pixels)), unsigned(width),
                                 unsigned(height), 32, bytesPerLine);
    if (!image) return false;
    XPutImage(display_, window, static_cast<GC>(imageGc_), image, 0, 0, x, y, unsigned(width),
              unsigned(height));
    destroyHeader(image);  // the pixels stay the caller's
    return true;
}

}  // namespace platform::x11
