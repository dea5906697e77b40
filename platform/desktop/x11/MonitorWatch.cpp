#include "platform/desktop/x11/MonitorWatch.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <string>

#include "platform/desktop/MonitorHint.h"
#include "platform/desktop/x11/WorkArea.h"

// Last: Xlib defines macros (Status, None, Bool) that clash with Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace platform::x11 {

namespace {

// Windows vanish between reading the client list and asking about them: the errors that brings
// on this watch's connections are expected and ignored; any other connection's go where they went.
std::set<Display*>& quietDisplays() {
    static std::set<Display*> displays;
    return displays;
}
XErrorHandler previousHandler = nullptr;

int onError(Display* display, XErrorEvent* error) {
    if (quietDisplays().count(display)) return 0;
    return previousHandler ? previousHandler(display, error) : 0;
}

// A property of 32-bit items as longs (Xlib's format-32 data); empty when absent or of another form.
std::vector<long> cardinals(Display* display, Window window, Atom property, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data && format == 32 && actual == type) {
        const auto* items = reinterpret_cast<const long*>(data);
        values.assign(items, items + count);
    }
    if (data) XFree(data);
    return values;
}

std::string atomName(Display* display, Atom atom) {
    char* name = XGetAtomName(display, atom);
    std::string text = name ? name : "";
    if (name) XFree(name);
    return text;
}

// The model named in the EDID of the monitor's first output, if the driver publishes one.
std::string modelOf(Display* display, const XRRMonitorInfo& monitor) {
    if (monitor.noutput < 1) return {};
    const Atom edid = XInternAtom(display, "EDID", True);
    if (edid == None) return {};
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string model;
    if (XRRGetOutputProperty(display, monitor.outputs[0], edid, 0, 128, False, False, AnyPropertyType, &type, &format,
                             &count, &after, &data) == Success &&
        data && format == 8)
        model = edidModelName(data, count);
    if (data) XFree(data);
    return model;
}

}  // namespace

MonitorWatch::MonitorWatch(std::function<void()> onChange) : onChange_(std::move(onChange)) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    int errorBase = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(display, &randrEvent_, &errorBase) || !XRRQueryVersion(display, &major, &minor) ||
        major < 1 || (major == 1 && minor < 5)) {
        XCloseDisplay(display);
        return;
    }
    display_ = display;
    quietDisplays().insert(display_);
    if (quietDisplays().size() == 1) previousHandler = XSetErrorHandler(onError);
    // Watched first, then read: nothing slips in between.
    const Window root = DefaultRootWindow(display_);
    XSelectInput(display_, root, PropertyChangeMask | StructureNotifyMask);
    XRRSelectInput(display_, root, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    monitors_ = read();
    notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(display_), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { dispatch(); });
    // What the first reading left in the queue.
    QTimer::singleShot(0, this, [this] { dispatch(); });
}

MonitorWatch::~MonitorWatch() {
    if (!display_) return;
    notifier_.reset();
    XCloseDisplay(display_);
    quietDisplays().erase(display_);
    if (quietDisplays().empty()) {
        XSetErrorHandler(previousHandler);
        previousHandler = nullptr;
    }
}

void MonitorWatch::dispatch() {
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        const Window root = DefaultRootWindow(display_);
        if (event.type == PropertyNotify) {
            const std::string name = atomName(display_, event.xproperty.atom);
            if (event.xproperty.window == root) {
                if (name == "_NET_CLIENT_LIST" || name == "_NET_CURRENT_DESKTOP" || name == "_NET_WORKAREA" ||
                    name.rfind("_GTK_WORKAREAS_D", 0) == 0)
                    changed();
            } else if (name == "_NET_WM_STRUT_PARTIAL" || name == "_NET_WM_STRUT") {
                changed();
            }
        } else if (event.type == ConfigureNotify && event.xconfigure.window == root) {
            // The root window resized, and xrandr --setmonitor / --delmonitor (which send nothing else).
            changed();
        } else if (event.type == randrEvent_ + RRScreenChangeNotify) {
            XRRUpdateConfiguration(&event);
            changed();
        } else if (event.type == randrEvent_ + RRNotify) {
            changed();
        }
    }
}

void MonitorWatch::changed() {
    if (queued_) return;
    queued_ = true;
    QTimer::singleShot(0, this, [this] {
        queued_ = false;
        std::vector<Monitor> now = read();
        // Reading may have queued events the socket will not announce again.
        dispatch();
        if (now == monitors_) return;
        monitors_ = std::move(now);
        if (onChange_) onChange_();
    });
}

std::vector<Monitor> MonitorWatch::read() {
    Display* d = display_;
    const Window root = DefaultRootWindow(d);
    XWindowAttributes rootAttributes{};
    XGetWindowAttributes(d, root, &rootAttributes);
    const int rootWidth = rootAttributes.width, rootHeight = rootAttributes.height;

    // The docks' struts; every client is watched for a strut set later.
    std::vector<Strut> struts;
    const Atom partial = XInternAtom(d, "_NET_WM_STRUT_PARTIAL", False);
    const Atom plain = XInternAtom(d, "_NET_WM_STRUT", False);
    std::set<unsigned long> clients;
    for (long window : cardinals(d, root, XInternAtom(d, "_NET_CLIENT_LIST", False), XA_WINDOW)) {
        const Window w = Window(static_cast<unsigned long>(window));
        clients.insert(w);
        if (!clients_.count(w)) XSelectInput(d, w, PropertyChangeMask);
        std::vector<long> values = cardinals(d, w, partial, XA_CARDINAL);
        if (values.empty()) values = cardinals(d, w, plain, XA_CARDINAL);
        if (const auto strut = Strut::fromCardinals(values, rootWidth, rootHeight)) struts.push_back(*strut);
    }
    clients_ = std::move(clients);

    // The window manager's own list for the current desktop, where it keeps one.
    std::vector<long> listed;
    const std::vector<long> desktop = cardinals(d, root, XInternAtom(d, "_NET_CURRENT_DESKTOP", False), XA_CARDINAL);
    const std::string listName = "_GTK_WORKAREAS_D" + std::to_string(desktop.empty() ? 0 : desktop[0]);
    if (const Atom list = XInternAtom(d, listName.c_str(), True); list != None) listed = cardinals(d, root, list, XA_CARDINAL);

    std::vector<Monitor> monitors;
    int count = 0;
    XRRMonitorInfo* info = XRRGetMonitors(d, root, True, &count);
    for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& m = info[i];
        Monitor monitor;
        monitor.name = atomName(d, m.name);
        monitor.geometry = {m.x, m.y, m.width, m.height};
        monitor.primary = m.primary;
        monitor.hint = monitorHint(modelOf(d, m), m.mwidth, m.mheight, m.width, m.height);
        monitor.workArea = workAreaFromList(monitor.geometry, listed)
                               .value_or(workAreaFromStruts(monitor.geometry, struts, rootWidth, rootHeight));
        monitors.push_back(std::move(monitor));
    }
    if (info) XRRFreeMonitors(info);
    return monitors;
}

}  // namespace platform::x11
