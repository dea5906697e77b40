#include "platform/desktop/x11/X11WindowWatch.h"

#include <unistd.h>

#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include <xcb/xcb.h>

namespace platform::x11 {

namespace {

template <typename T>
struct Freed {
    T* reply = nullptr;
    explicit Freed(T* r) : reply(r) {}
    ~Freed() { std::free(reply); }
    Freed(const Freed&) = delete;
    Freed& operator=(const Freed&) = delete;
    T* operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

// A property's 32-bit items; empty when it is absent (or the window went away meanwhile).
std::vector<std::uint32_t> items(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    Freed<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
    if (!reply || reply->format != 32) return {};
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.reply));
    return {data, data + xcb_get_property_value_length(reply.reply) / 4};
}

xcb_get_property_cookie_t ask(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    return xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
}

bool has(const std::vector<std::uint32_t>& list, std::uint32_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

X11WindowWatch::X11WindowWatch(std::string limitation) : limitation_(std::move(limitation)) {}

X11WindowWatch::~X11WindowWatch() { setWatching(false); }

void X11WindowWatch::internAtoms() {
    struct Wanted {
        unsigned* atom;
        const char* name;
    };
    const Wanted wanted[] = {
        {&atoms_.stacking, "_NET_CLIENT_LIST_STACKING"}, {&atoms_.current, "_NET_CURRENT_DESKTOP"},
        {&atoms_.extents, "_NET_FRAME_EXTENTS"},         {&atoms_.desktop, "_NET_WM_DESKTOP"},
        {&atoms_.state, "_NET_WM_STATE"},                {&atoms_.hidden, "_NET_WM_STATE_HIDDEN"},
        {&atoms_.type, "_NET_WM_WINDOW_TYPE"},           {&atoms_.pid, "_NET_WM_PID"},
        {&atoms_.normal, "_NET_WM_WINDOW_TYPE_NORMAL"},  {&atoms_.dialog, "_NET_WM_WINDOW_TYPE_DIALOG"},
        {&atoms_.utility, "_NET_WM_WINDOW_TYPE_UTILITY"},
    };
    // All asked at once, then the answers: one round trip.
    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (const Wanted& w : wanted)
        cookies.push_back(xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(w.name)), w.name));
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        Freed<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection_, cookies[i], nullptr));
        *wanted[i].atom = reply ? reply->atom : 0;
    }
}

void X11WindowWatch::setWatching(bool on) {
    if (on == (connection_ != nullptr)) return;
    if (!on) {
        notifier_.reset();
        xcb_disconnect(connection_);
        connection_ = nullptr;
        clients_.clear();
        windows_.clear();
        return;
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    connection_ = c;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    root_ = it.data->root;
    // Watched first, then read: nothing slips in between.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root_, XCB_CW_EVENT_MASK, &mask);
    internAtoms();
    windows_ = read();
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { dispatch(); });
    QTimer::singleShot(0, this, [this] {
        if (connection_) dispatch();
    });
}

void X11WindowWatch::dispatch() {
    if (!connection_) return;
    bool relevant = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY:
        case XCB_CONFIGURE_NOTIFY:
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY:
        case XCB_DESTROY_NOTIFY:
        case XCB_REPARENT_NOTIFY: relevant = true; break;
        default: break;
        }
        std::free(event);
    }
    if (xcb_connection_has_error(connection_)) {
        // The display went away: nothing more to watch.
        notifier_.reset();
        xcb_disconnect(connection_);
        connection_ = nullptr;
        if (!windows_.empty()) {
            windows_.clear();
            if (onChange) onChange();
        }
        return;
    }
    if (relevant) changed();
}

void X11WindowWatch::changed() {
    if (queued_) return;
    queued_ = true;
    QTimer::singleShot(0, this, [this] {
        queued_ = false;
        if (!connection_) return;
        std::vector<PixelRect> now = read();
        // Reading may have queued events the socket will not announce again.
        dispatch();
        if (now == windows_) return;
        windows_ = std::move(now);
        if (onChange) onChange();
    });
}

std::vector<PixelRect> X11WindowWatch::read() {
    xcb_connection_t* c = connection_;
    const Atoms& a = atoms_;
    const xcb_atom_t stacking = a.stacking, current = a.current, extents = a.extents, desktop = a.desktop,
                     state = a.state, hidden = a.hidden, type = a.type, pid = a.pid;
    const xcb_atom_t ordinary[] = {a.normal, a.dialog, a.utility};
    auto listCookie = ask(c, root_, stacking);
    auto currentCookie = ask(c, root_, current);
    const std::vector<std::uint32_t> list = items(c, listCookie);
    const std::vector<std::uint32_t> currentDesktop = items(c, currentCookie);

    // Every question about every client at once, then the answers: one round trip, not dozens.
    struct Asked {
        xcb_window_t window;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
        xcb_get_property_cookie_t extents, desktop, state, type, pid;
    };
    std::vector<Asked> asked;
    asked.reserve(list.size());
    std::set<unsigned> clients;
    const std::uint32_t clientMask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    for (const xcb_window_t w : list) {
        clients.insert(w);
        if (!clients_.count(w)) xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &clientMask);
        asked.push_back({w, xcb_get_window_attributes(c, w), xcb_get_geometry(c, w),
                         xcb_translate_coordinates(c, w, root_, 0, 0), ask(c, w, extents), ask(c, w, desktop),
                         ask(c, w, state), ask(c, w, type), ask(c, w, pid)});
    }
    clients_ = std::move(clients);

    const std::uint32_t self = std::uint32_t(::getpid());
    std::vector<PixelRect> frames;
    for (const Asked& q : asked) {
        Freed<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(c, q.attributes, nullptr));
        Freed<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, q.geometry, nullptr));
        Freed<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(c, q.origin, nullptr));
        const auto frame = items(c, q.extents), onDesktop = items(c, q.desktop), states = items(c, q.state),
                   types = items(c, q.type), owner = items(c, q.pid);
        if (!attributes || !geometry || !origin || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        if (has(states, hidden)) continue;
        if (!onDesktop.empty() && !currentDesktop.empty() && onDesktop[0] != 0xFFFFFFFFu &&
            onDesktop[0] != currentDesktop[0])
            continue;
        // No type at all means an ordinary window; any other kind (dock, desktop, splash, ...) is left out.
        if (!types.empty() && std::none_of(std::begin(ordinary), std::end(ordinary),
                                           [&](xcb_atom_t t) { return t && types[0] == t; }))
            continue;
        if (!owner.empty() && owner[0] == self) continue;
        const int left = frame.size() == 4 ? int(frame[0]) : 0, right = frame.size() == 4 ? int(frame[1]) : 0;
        const int top = frame.size() == 4 ? int(frame[2]) : 0, bottom = frame.size() == 4 ? int(frame[3]) : 0;
        frames.push_back({origin->dst_x - left, origin->dst_y - top, geometry->width + left + right,
                          geometry->height + top + bottom});
    }

    // The X server counts device pixels; the shell works in Qt's logical ones, fewer where Qt scales.
    const QScreen* screen = qGuiApp ? qGuiApp->primaryScreen() : nullptr;
    const double s = screen ? screen->devicePixelRatio() : 1;
    if (s != 1)
        for (PixelRect& r : frames)
            r = {int(std::lround(r.x / s)), int(std::lround(r.y / s)), int(std::lround(r.width / s)),
                 int(std::lround(r.height / s))};
    return frames;
}

}  // namespace platform::x11
