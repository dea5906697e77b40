#include "platform/desktop/wayland/LayerShellOverlay.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include <QImage>

#include "platform/desktop/MonitorHint.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>
#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon.h>

// The generated header names an argument "namespace", a C++ keyword.
#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace

namespace platform::wayland {

namespace {

// More than this many areas in a buffer's repair list and they become their bounding box: the
// list stays short, and drawing one larger area costs less than tracking many.
constexpr std::size_t maxAreas = 8;
// Buffers kept at most: two alternate while the compositor holds the one on screen; a third
// covers a compositor that releases late.
constexpr std::size_t maxBuffers = 3;

// Adds an area to a repair list: dropped when already covered, covered ones dropped, and the
// whole list folded into its bounding box when it grows long.
void addArea(std::vector<PixelRect>& areas, const PixelRect& area) {
    if (area.isEmpty()) return;
    for (const PixelRect& a : areas)
        if (a.contains(area)) return;
    std::erase_if(areas, [&](const PixelRect& a) { return area.contains(a); });
    areas.push_back(area);
    if (areas.size() > maxAreas) {
        PixelRect box;
        for (const PixelRect& a : areas) box = box.united(a);
        areas.assign(1, box);
    }
}

PointerButton buttonOf(uint32_t code) {
    switch (code) {
    case BTN_LEFT: return PointerButton::Left;
    case BTN_MIDDLE: return PointerButton::Middle;
    case BTN_RIGHT: return PointerButton::Right;
    default: return PointerButton::Other;
    }
}

}  // namespace

struct LayerShellOverlay::Impl {
    // One wl_shm buffer, mapped for as long as it lives.
    struct Buffer {
        Impl* owner = nullptr;
        wl_buffer* buffer = nullptr;
        void* data = nullptr;
        std::size_t bytes = 0;
        int width = 0, height = 0, scale = 1;
        bool busy = false;     // attached and not yet released by the compositor
        bool retired = false;  // the wrong size now: destroyed when released
        std::vector<PixelRect> missed;  // device areas drawn into the other buffers since this one showed
        std::unique_ptr<QImage> image;  // a view of `data`, no copy
    };

    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    wl_pointer* pointer = nullptr;
    wl_keyboard* keyboard = nullptr;
    xkb_context* xkb = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* keys = nullptr;
    // Every output the compositor announces, in its order; the layer surface is on `bound`.
    struct Output {
        Impl* owner = nullptr;
        uint32_t global = 0;
        wl_output* output = nullptr;
        std::string name, model;
        int x = 0, y = 0, widthMm = 0, heightMm = 0, width = 0, height = 0, scale = 1;  // mode: device pixels
        int refresh = 0;  // the current mode's, mHz; 0: not said
        bool done = false;
    };
    std::vector<std::unique_ptr<Output>> outputs;
    Output* bound = nullptr;
    bool monitorsChanged = false;  // said to the owner once dispatch() is done
    wl_callback* closedCheck = nullptr;  // after a close: was it the output that went?
    bool orphaned = false;               // its output went with no other left: waits for one
    zwlr_layer_shell_v1* layerShell = nullptr;
    uint32_t layerShellVersion = 0;
    uint32_t compositorVersion = 0;
    // KWin (it announces Plasma's shell): set_layer alone does not restack there (5.27), and a
    // surface that gives up the keyboard keeps it there until it is unmapped (keys typed in the
    // focused window would never reach it again); so a layer change, and the end of the menu,
    // unmap the surface and map it again.
    bool remapForLayer = false;
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layerSurface = nullptr;
    wl_callback* frameCallback = nullptr;
    wl_cursor_theme* cursorTheme = nullptr;
    wl_surface* cursorSurface = nullptr;
    int cursorScale = 0;

    LayerShellOverlay* owner = nullptr;
    SurfaceLevel layer = SurfaceLevel::Desktop;  // the level asked for
    bool menuOpen = false;                        // above the windows with the keyboard meanwhile
    double pointerX = 0, pointerY = 0;  // the last enter or motion: a button comes without one
    int width = 0, height = 0;
    int outputScale = 1, surfaceScale = 1;
    int outputWidth = 0, outputHeight = 0;  // the output's current mode, device pixels
    bool configured = false;
    bool alive = true;
    bool needsAck = false;
    uint32_t configureSerial = 0;
    bool regionDirty = false;
    std::vector<PixelRect> region;
    bool waitingForBuffer = false;  // a present() found every buffer busy: say so when one is free
    PixelRect committedSize;        // the device size of the buffer on screen
    std::vector<std::unique_ptr<Buffer>> buffers;

    ~Impl();
    void fail(const std::string& why);
    void flush();
    void configure(uint32_t serial, uint32_t w, uint32_t h);
    void scaleChanged(int scale);
    Buffer* freeBuffer();
    void release(Buffer* buffer);
    void destroy(Buffer* buffer);
    void applyState();
    void setCursor(uint32_t serial);
    void setUpRole();
    // The layer the surface is in now: above the windows while its menu is open.
    SurfaceLevel shownLayer() const { return menuOpen ? SurfaceLevel::Floating : layer; }
    // Puts the surface in shownLayer() (it was in `before`); `remap`: unmapped and mapped again
    // where the compositor needs it, even in the same layer.
    void applyLayer(SurfaceLevel before, bool remap = false);
    void keymapFrom(int fd, uint32_t size);
    void key(uint32_t code);
    void bind(Output* output);
    void closed();
    void outputGone(uint32_t global);
    void pointerEvent(PointerEvent event) {
        if (event.kind == PointerEvent::Kind::Enter || event.kind == PointerEvent::Kind::Motion) {
            pointerX = event.x;
            pointerY = event.y;
        } else {
            event.x = pointerX;
            event.y = pointerY;
        }
        if (owner && owner->onPointer) owner->onPointer(event);
    }
};

namespace {

using Impl = LayerShellOverlay::Impl;

// --- listeners ---------------------------------------------------------------------------------

void bufferRelease(void* data, wl_buffer*) {
    auto* buffer = static_cast<Impl::Buffer*>(data);
    buffer->owner->release(buffer);
}
const wl_buffer_listener bufferListener = {.release = bufferRelease};

void frameDone(void* data, wl_callback* callback, uint32_t) {
    auto* impl = static_cast<Impl*>(data);
    wl_callback_destroy(callback);
    impl->frameCallback = nullptr;
    if (impl->owner && impl->owner->onFrameDone) impl->owner->onFrameDone();
}
const wl_callback_listener frameListener = {.done = frameDone};

void layerConfigure(void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t w, uint32_t h) {
    static_cast<Impl*>(data)->configure(serial, w, h);
}
void layerClosed(void* data, zwlr_layer_surface_v1*) { static_cast<Impl*>(data)->closed(); }
const zwlr_layer_surface_v1_listener layerListener = {.configure = layerConfigure, .closed = layerClosed};

// Each output's own record; the bound one's mode and scale are the surface's too.
void outputGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t widthMm, int32_t heightMm, int32_t,
                    const char*, const char* model, int32_t) {
    auto* o = static_cast<Impl::Output*>(data);
    o->x = x, o->y = y, o->widthMm = widthMm, o->heightMm = heightMm;
    o->model = model ? model : "";
}
void outputMode(void* data, wl_output*, uint32_t flags, int32_t w, int32_t h, int32_t refresh) {
    auto* o = static_cast<Impl::Output*>(data);
    if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
    o->width = w, o->height = h;
    o->refresh = std::max(0, refresh);
    if (o->owner->bound == o) {
        o->owner->outputWidth = w;
        o->owner->outputHeight = h;
    }
}
void outputDone(void* data, wl_output*) {
    auto* o = static_cast<Impl::Output*>(data);
    o->done = true;
    o->owner->monitorsChanged = true;
    // The surface lost its output with the last one: it comes back on the next.
    if (o->owner->orphaned && o->owner->alive) {
        o->owner->orphaned = false;
        o->owner->bind(o);
    }
}
void outputName(void* data, wl_output*, const char* name) { static_cast<Impl::Output*>(data)->name = name ? name : ""; }
void outputDescription(void*, wl_output*, const char*) {}
void outputScale(void* data, wl_output*, int32_t factor) {
    auto* o = static_cast<Impl::Output*>(data);
    o->scale = std::max(1, factor);
    if (o->owner->bound == o) o->owner->scaleChanged(o->scale);
}
const wl_output_listener outputListener = {
    .geometry = outputGeometry, .mode = outputMode, .done = outputDone, .scale = outputScale,
    .name = outputName, .description = outputDescription};

void closedChecked(void* data, wl_callback* callback, uint32_t) {
    auto* impl = static_cast<Impl*>(data);
    wl_callback_destroy(callback);
    impl->closedCheck = nullptr;
    // The compositor says an output is gone before it answers: if ours still is, the close was meant.
    if (impl->bound) {
        impl->fail("the compositor closed the overlay's surface");
        return;
    }
    // Its output went: the surface goes on the first one left (the shell then moves it where it
    // belongs), or waits for one to come.
    for (auto& o : impl->outputs)
        if (o->done) {
            impl->bind(o.get());
            break;
        }
    if (!impl->bound) {
        zwlr_layer_surface_v1_destroy(impl->layerSurface);
        impl->layerSurface = nullptr;
        impl->orphaned = true;
    }
    impl->monitorsChanged = true;
}
const wl_callback_listener closedCheckListener = {.done = closedChecked};

void pointerEnter(void* data, wl_pointer*, uint32_t serial, wl_surface*, wl_fixed_t x, wl_fixed_t y) {
    auto* impl = static_cast<Impl*>(data);
    impl->setCursor(serial);
    impl->pointerEvent({PointerEvent::Kind::Enter, wl_fixed_to_double(x), wl_fixed_to_double(y)});
}
void pointerLeave(void* data, wl_pointer*, uint32_t, wl_surface*) {
    static_cast<Impl*>(data)->pointerEvent({PointerEvent::Kind::Leave});
}
void pointerMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
    static_cast<Impl*>(data)->pointerEvent({PointerEvent::Kind::Motion, wl_fixed_to_double(x), wl_fixed_to_double(y)});
}
void pointerButton(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t state) {
    // Wayland gives no position with a button: pointerEvent gives it the last one.
    const auto kind = state == WL_POINTER_BUTTON_STATE_PRESSED ? PointerEvent::Kind::Press : PointerEvent::Kind::Release;
    PointerEvent event{kind};
    event.button = buttonOf(button);
    static_cast<Impl*>(data)->pointerEvent(event);
}
void pointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void pointerFrame(void*, wl_pointer*) {}
void pointerAxisSource(void*, wl_pointer*, uint32_t) {}
void pointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void pointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
void pointerAxisValue120(void*, wl_pointer*, uint32_t, int32_t) {}
const wl_pointer_listener pointerListener = {.enter = pointerEnter,
                                             .leave = pointerLeave,
                                             .motion = pointerMotion,
                                             .button = pointerButton,
                                             .axis = pointerAxis,
                                             .frame = pointerFrame,
                                             .axis_source = pointerAxisSource,
                                             .axis_stop = pointerAxisStop,
                                             .axis_discrete = pointerAxisDiscrete,
                                             .axis_value120 = pointerAxisValue120};

void keyboardKeymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) static_cast<Impl*>(data)->keymapFrom(fd, size);
    ::close(fd);
}
void keyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void keyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
void keyboardKey(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED) static_cast<Impl*>(data)->key(key);
}
void keyboardModifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked,
                       uint32_t group) {
    auto* impl = static_cast<Impl*>(data);
    if (impl->keys) xkb_state_update_mask(impl->keys, depressed, latched, locked, 0, 0, group);
}
void keyboardRepeat(void*, wl_keyboard*, int32_t, int32_t) {}
const wl_keyboard_listener keyboardListener = {.keymap = keyboardKeymap,
                                               .enter = keyboardEnter,
                                               .leave = keyboardLeave,
                                               .key = keyboardKey,
                                               .modifiers = keyboardModifiers,
                                               .repeat_info = keyboardRepeat};

void seatCapabilities(void* data, wl_seat* seat, uint32_t capabilities) {
    auto* impl = static_cast<Impl*>(data);
    const bool hasKeyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
    if (hasKeyboard && !impl->keyboard) {
        impl->keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(impl->keyboard, &keyboardListener, impl);
    } else if (!hasKeyboard && impl->keyboard) {
        wl_keyboard_destroy(impl->keyboard);
        impl->keyboard = nullptr;
    }
    const bool hasPointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
    if (hasPointer && !impl->pointer) {
        impl->pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(impl->pointer, &pointerListener, impl);
    } else if (!hasPointer && impl->pointer) {
        if (wl_pointer_get_version(impl->pointer) >= WL_POINTER_RELEASE_SINCE_VERSION)
            wl_pointer_release(impl->pointer);
        else
            wl_pointer_destroy(impl->pointer);
        impl->pointer = nullptr;
    }
}
void seatName(void*, wl_seat*, const char*) {}
const wl_seat_listener seatListener = {.capabilities = seatCapabilities, .name = seatName};

void registryGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto* impl = static_cast<Impl*>(data);
    const std::string_view i = interface;
    if (i == wl_compositor_interface.name && !impl->compositor) {
        impl->compositorVersion = std::min<uint32_t>(version, 4);
        impl->compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, impl->compositorVersion));
    } else if (i == wl_shm_interface.name && !impl->shm) {
        impl->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (i == wl_seat_interface.name && !impl->seat) {
        impl->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, std::min<uint32_t>(version, 5)));
        wl_seat_add_listener(impl->seat, &seatListener, impl);
    } else if (i == wl_output_interface.name) {
        // Version 4 names the output ("HDMI-A-1"), which the user's choice is saved by.
        auto o = std::make_unique<Impl::Output>();
        o->owner = impl;
        o->global = name;
        o->output = static_cast<wl_output*>(
            wl_registry_bind(registry, name, &wl_output_interface, std::min<uint32_t>(version, 4)));
        wl_output_add_listener(o->output, &outputListener, o.get());
        impl->outputs.push_back(std::move(o));
    } else if (i == "org_kde_plasma_shell") {
        impl->remapForLayer = true;
    } else if (i == zwlr_layer_shell_v1_interface.name && !impl->layerShell) {
        impl->layerShellVersion = std::min<uint32_t>(version, 3);
        impl->layerShell = static_cast<zwlr_layer_shell_v1*>(
            wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, impl->layerShellVersion));
    }
}
void registryGlobalRemove(void* data, wl_registry*, uint32_t name) { static_cast<Impl*>(data)->outputGone(name); }
const wl_registry_listener registryListener = {.global = registryGlobal, .global_remove = registryGlobalRemove};

uint32_t layerValue(SurfaceLevel layer) {
    return layer == SurfaceLevel::Floating ? ZWLR_LAYER_SHELL_V1_LAYER_TOP : ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM;
}

}  // namespace

// --- Impl ----------------------------------------------------------------------------------------

LayerShellOverlay::Impl::~Impl() {
    for (auto& buffer : buffers) destroy(buffer.get());
    buffers.clear();
    if (frameCallback) wl_callback_destroy(frameCallback);
    if (cursorSurface) wl_surface_destroy(cursorSurface);
    if (cursorTheme) wl_cursor_theme_destroy(cursorTheme);
    if (layerSurface) zwlr_layer_surface_v1_destroy(layerSurface);
    if (surface) wl_surface_destroy(surface);
    if (pointer) wl_pointer_destroy(pointer);
    if (keyboard) wl_keyboard_destroy(keyboard);
    if (keys) xkb_state_unref(keys);
    if (keymap) xkb_keymap_unref(keymap);
    if (xkb) xkb_context_unref(xkb);
    if (seat) wl_seat_destroy(seat);
    if (closedCheck) wl_callback_destroy(closedCheck);
    for (auto& o : outputs) wl_output_destroy(o->output);
    if (layerShell) zwlr_layer_shell_v1_destroy(layerShell);
    if (shm) wl_shm_destroy(shm);
    if (compositor) wl_compositor_destroy(compositor);
    if (registry) wl_registry_destroy(registry);
    if (display) {
        wl_display_flush(display);
        wl_display_disconnect(display);
    }
}

void LayerShellOverlay::Impl::fail(const std::string& why) {
    if (!alive) return;
    alive = false;
    if (owner && owner->onClosed) owner->onClosed(why);
}

void LayerShellOverlay::Impl::flush() {
    if (!alive) return;
    // EAGAIN: the socket is full; what is left goes with the next flush.
    if (wl_display_flush(display) < 0 && errno != EAGAIN) fail(std::string("the Wayland connection failed: ") + std::strerror(errno));
}

void LayerShellOverlay::Impl::configure(uint32_t serial, uint32_t w, uint32_t h) {
    // Anchored to all four edges, the size is the compositor's; 0 would mean "yours to choose".
    const int newWidth = w ? int(w) : outputWidth / std::max(1, outputScale);
    const int newHeight = h ? int(h) : outputHeight / std::max(1, outputScale);
    // Acknowledged at once (allowed before the commit that follows); sway may repeat an unchanged
    // configure, which needs nothing more.
    zwlr_layer_surface_v1_ack_configure(layerSurface, serial);
    configureSerial = serial;
    const bool changed = !configured || newWidth != width || newHeight != height;
    width = newWidth;
    height = newHeight;
    configured = true;
    if (changed && owner && owner->onConfigure) owner->onConfigure();
}

void LayerShellOverlay::Impl::scaleChanged(int scale) {
    if (scale == outputScale) return;
    outputScale = scale;
    if (configured && owner && owner->onConfigure) owner->onConfigure();
}

LayerShellOverlay::Impl::Buffer* LayerShellOverlay::Impl::freeBuffer() {
    const int w = width * outputScale, h = height * outputScale;
    // Buffers of another size are of no more use: dropped now, or when the compositor lets go.
    for (auto& b : buffers)
        if (b->width != w || b->height != h) b->retired = true;
    std::erase_if(buffers, [this](const std::unique_ptr<Buffer>& b) {
        if (!b->retired || b->busy) return false;
        destroy(b.get());
        return true;
    });
    for (auto& b : buffers)
        if (!b->busy && !b->retired) return b.get();
    const auto live = std::count_if(buffers.begin(), buffers.end(), [](const auto& b) { return !b->retired; });
    if (std::size_t(live) >= maxBuffers) return nullptr;

    auto b = std::make_unique<Buffer>();
    b->owner = this;
    b->width = w;
    b->height = h;
    b->scale = outputScale;
    const int stride = w * 4;
    b->bytes = std::size_t(stride) * std::size_t(h);
    const int fd = memfd_create("swishy-overlay", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, off_t(b->bytes)) != 0) {
        if (fd >= 0) ::close(fd);
        fail(std::string("cannot make a frame buffer: ") + std::strerror(errno));
        return nullptr;
    }
    b->data = mmap(nullptr, b->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (b->data == MAP_FAILED) {
        ::close(fd);
        b->data = nullptr;
        fail(std::string("cannot map a frame buffer: ") + std::strerror(errno));
        return nullptr;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int32_t(b->bytes));
    b->buffer = wl_shm_pool_create_buffer(pool, 0, w, h, stride, WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
    ::close(fd);
    wl_buffer_add_listener(b->buffer, &bufferListener, b.get());
    // wl_shm's ARGB8888 is premultiplied, native-endian 32-bit ARGB: QImage's ARGB32_Premultiplied.
    b->image = std::make_unique<QImage>(static_cast<uchar*>(b->data), w, h, stride, QImage::Format_ARGB32_Premultiplied);
    b->image->setDevicePixelRatio(outputScale);
    b->missed.assign(1, PixelRect{0, 0, w, h});  // new memory: all of it is to be drawn
    buffers.push_back(std::move(b));
    return buffers.back().get();
}

void LayerShellOverlay::Impl::release(Buffer* buffer) {
    buffer->busy = false;
    if (buffer->retired) {
        std::erase_if(buffers, [&](const std::unique_ptr<Buffer>& b) {
            if (b.get() != buffer) return false;
            destroy(b.get());
            return true;
        });
    }
    if (waitingForBuffer) {
        waitingForBuffer = false;
        if (owner && owner->onFrameDone) owner->onFrameDone();
    }
}

void LayerShellOverlay::Impl::destroy(Buffer* buffer) {
    buffer->image.reset();
    if (buffer->buffer) wl_buffer_destroy(buffer->buffer);
    if (buffer->data) munmap(buffer->data, buffer->bytes);
    buffer->buffer = nullptr;
    buffer->data = nullptr;
}

void LayerShellOverlay::Impl::applyState() {
    if (surfaceScale != outputScale) {
        wl_surface_set_buffer_scale(surface, outputScale);
        surfaceScale = outputScale;
    }
    if (regionDirty) {
        wl_region* r = wl_compositor_create_region(compositor);
        for (const PixelRect& rect : region)
            if (!rect.isEmpty()) wl_region_add(r, rect.x, rect.y, rect.width, rect.height);
        wl_surface_set_input_region(surface, r);
        wl_region_destroy(r);
        regionDirty = false;
    }
}

void LayerShellOverlay::Impl::setCursor(uint32_t serial) {
    // The pointer over the overlay shows the theme's arrow (without this it keeps whatever image
    // it had, or none). libwayland-cursor falls back to its built-in theme.
    if (!cursorTheme || cursorScale != outputScale) {
        if (cursorTheme) wl_cursor_theme_destroy(cursorTheme);
        cursorScale = outputScale;
        cursorTheme = wl_cursor_theme_load(nullptr, 24 * cursorScale, shm);
    }
    wl_cursor* cursor = cursorTheme ? wl_cursor_theme_get_cursor(cursorTheme, "left_ptr") : nullptr;
    if (!cursor && cursorTheme) cursor = wl_cursor_theme_get_cursor(cursorTheme, "default");
    if (!cursor || cursor->image_count == 0 || !pointer) return;
    wl_cursor_image* image = cursor->images[0];
    if (!cursorSurface) cursorSurface = wl_compositor_create_surface(compositor);
    wl_surface_set_buffer_scale(cursorSurface, cursorScale);
    wl_surface_attach(cursorSurface, wl_cursor_image_get_buffer(image), 0, 0);
    wl_surface_damage(cursorSurface, 0, 0, int32_t(image->width), int32_t(image->height));
    wl_surface_commit(cursorSurface);
    wl_pointer_set_cursor(pointer, serial, cursorSurface, int32_t(image->hotspot_x) / cursorScale,
                          int32_t(image->hotspot_y) / cursorScale);
}

void LayerShellOverlay::Impl::keymapFrom(int fd, uint32_t size) {
    void* text = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (text == MAP_FAILED) return;
    if (!xkb) xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* next = xkb ? xkb_keymap_new_from_buffer(xkb, static_cast<const char*>(text), strnlen(static_cast<const char*>(text), size),
                                                        XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS)
                           : nullptr;
    ::munmap(text, size);
    if (!next) return;  // keys stay unknown rather than wrong
    if (keys) xkb_state_unref(keys);
    if (keymap) xkb_keymap_unref(keymap);
    keymap = next;
    keys = xkb_state_new(keymap);
}

void LayerShellOverlay::Impl::key(uint32_t code) {
    if (!keys || !owner || !owner->onKey) return;
    KeyEvent event;
    event.keysym = xkb_state_key_get_one_sym(keys, code + 8);  // evdev codes are 8 below xkb's
    event.ctrl = xkb_state_mod_name_is_active(keys, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0;
    event.shift = xkb_state_mod_name_is_active(keys, XKB_MOD_NAME_SHIFT, XKB_STATE_MODS_EFFECTIVE) > 0;
    event.alt = xkb_state_mod_name_is_active(keys, XKB_MOD_NAME_ALT, XKB_STATE_MODS_EFFECTIVE) > 0;
    owner->onKey(event);
}

void LayerShellOverlay::Impl::setUpRole() {
    zwlr_layer_surface_v1_set_layer(layerSurface, layerValue(shownLayer()));
    zwlr_layer_surface_v1_set_anchor(layerSurface, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                       ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                       ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_size(layerSurface, 0, 0);
    // 0: kept clear of panels' exclusive zones, reserving none of its own.
    zwlr_layer_surface_v1_set_exclusive_zone(layerSurface, 0);
    // The keyboard only while the menu is open: exclusive, which every version offers and which
    // a surface in the top layer always gets; none again afterwards, so keys reach the windows.
    zwlr_layer_surface_v1_set_keyboard_interactivity(layerSurface, menuOpen ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                                                                            : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
}

// A new layer surface on `output`: a layer surface cannot change outputs. Everything of the old
// one goes (its buffers, its frame callback); the first configure of the new one maps it through
// onConfigure and a whole present().
void LayerShellOverlay::Impl::bind(Output* output) {
    if (frameCallback) wl_callback_destroy(frameCallback);
    frameCallback = nullptr;
    if (layerSurface) zwlr_layer_surface_v1_destroy(layerSurface);
    if (surface) wl_surface_destroy(surface);
    for (auto& b : buffers) destroy(b.get());
    buffers.clear();
    waitingForBuffer = false;
    bound = output;
    outputWidth = output->width;
    outputHeight = output->height;
    outputScale = output->scale;
    surfaceScale = 1;
    surface = wl_compositor_create_surface(compositor);
    layerSurface = zwlr_layer_shell_v1_get_layer_surface(layerShell, surface, output->output, layerValue(shownLayer()), "swishy");
    zwlr_layer_surface_v1_add_listener(layerSurface, &layerListener, this);
    setUpRole();
    regionDirty = true;
    configured = false;
    committedSize = {};
    applyState();
    wl_surface_commit(surface);
    flush();
}

void LayerShellOverlay::Impl::closed() {
    // A compositor closes the layer surfaces of an output it removes, then says the output is
    // gone: a round trip tells the two cases apart.
    if (closedCheck || !alive) return;
    configured = false;  // nothing more is drawn into it
    closedCheck = wl_display_sync(display);
    wl_callback_add_listener(closedCheck, &closedCheckListener, this);
    flush();
}

void LayerShellOverlay::Impl::outputGone(uint32_t global) {
    const auto it = std::find_if(outputs.begin(), outputs.end(), [global](const auto& o) { return o->global == global; });
    if (it == outputs.end()) return;
    if (bound == it->get()) bound = nullptr;
    if (wl_output_get_version((*it)->output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
        wl_output_release((*it)->output);
    else
        wl_output_destroy((*it)->output);
    outputs.erase(it);
    monitorsChanged = true;
}

// --- LayerShellOverlay ---------------------------------------------------------------------------

LayerShellOverlay::LayerShellOverlay(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->owner = this; }

LayerShellOverlay::~LayerShellOverlay() = default;

std::unique_ptr<LayerShellOverlay> LayerShellOverlay::create(SurfaceLevel layer, std::string* whyNot) {
    auto why = [whyNot](const char* text) -> std::unique_ptr<LayerShellOverlay> {
        if (whyNot) *whyNot = text;
        return nullptr;
    };
    auto impl = std::make_unique<Impl>();
    impl->display = wl_display_connect(nullptr);
    if (!impl->display) return why("cannot connect to the Wayland display (WAYLAND_DISPLAY)");
    impl->registry = wl_display_get_registry(impl->display);
    wl_registry_add_listener(impl->registry, &registryListener, impl.get());
    // The globals, then what the bound ones announce (the output's mode and scale, the seat).
    if (wl_display_roundtrip(impl->display) < 0 || wl_display_roundtrip(impl->display) < 0)
        return why("the Wayland display closed the connection");
    if (!impl->layerShell) return why("the compositor offers no layer shell (zwlr_layer_shell_v1)");
    if (impl->layerShellVersion < 2) return why("the compositor's layer shell is too old to change layers (version 1)");
    if (!impl->compositor || impl->compositorVersion < 4) return why("the compositor lacks wl_compositor version 4");
    if (!impl->shm) return why("the compositor offers no shared-memory buffers (wl_shm)");
    if (impl->outputs.empty()) return why("the compositor announces no output");

    impl->layer = layer;
    // On the first output the compositor announces until the shell says which. No input anywhere
    // until the shell says where: clicks pass from the start. The initial commit, without a
    // buffer: the compositor answers with the first configure, which arrives through dispatch()
    // (so onConfigure, set after create(), sees it).
    impl->bind(impl->outputs.front().get());
    impl->monitorsChanged = false;
    if (!impl->alive) return why("the Wayland display closed the connection");
    return std::unique_ptr<LayerShellOverlay>(new LayerShellOverlay(std::move(impl)));
}

int LayerShellOverlay::fd() const { return wl_display_get_fd(impl_->display); }

void LayerShellOverlay::dispatch() {
    Impl& d = *impl_;
    if (!d.alive) return;
    // Read what is there without blocking, then run the handlers.
    while (wl_display_prepare_read(d.display) != 0) {
        if (wl_display_dispatch_pending(d.display) < 0) {
            d.fail(std::string("the Wayland connection failed: ") + std::strerror(wl_display_get_error(d.display)));
            return;
        }
    }
    wl_display_flush(d.display);
    pollfd p{wl_display_get_fd(d.display), POLLIN, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
        if (wl_display_read_events(d.display) < 0) {
            d.fail(std::string("the Wayland connection failed: ") + std::strerror(errno));
            return;
        }
    } else {
        wl_display_cancel_read(d.display);
    }
    if (wl_display_dispatch_pending(d.display) < 0 || wl_display_get_error(d.display) != 0) {
        d.fail(std::string("the Wayland connection failed: ") + std::strerror(wl_display_get_error(d.display)));
        return;
    }
    d.flush();
    // Outside the handlers: the shell may move the surface to another output in answer.
    if (d.monitorsChanged) {
        d.monitorsChanged = false;
        if (onMonitorsChanged) onMonitorsChanged();
    }
}

std::vector<Monitor> LayerShellOverlay::monitors() const {
    std::vector<Monitor> list;
    for (const auto& o : impl_->outputs) {
        if (!o->done) continue;
        Monitor m;
        // Before version 4 an output has no name: its place in the list stands in.
        m.name = o->name.empty() ? "output-" + std::to_string(list.size() + 1) : o->name;
        const int s = std::max(1, o->scale);
        m.geometry = {o->x, o->y, o->width / s, o->height / s};
        m.hint = monitorHint(o->model, o->widthMm, o->heightMm, o->width, o->height);
        // The compositor keeps the surface clear of panels' zones itself.
        m.workArea = m.geometry;
        // Wayland has no primary output: the first announced stands for it.
        m.primary = list.empty();
        list.push_back(std::move(m));
    }
    return list;
}

void LayerShellOverlay::setMonitor(const std::string& name) {
    Impl& d = *impl_;
    if (!d.alive) return;
    const std::vector<Monitor> list = monitors();
    for (std::size_t i = 0, listed = 0; i < d.outputs.size(); ++i) {
        if (!d.outputs[i]->done) continue;
        if (list[listed++].name != name) continue;
        if (d.outputs[i].get() != d.bound) d.bind(d.outputs[i].get());
        return;
    }
}

bool LayerShellOverlay::isAlive() const { return impl_->alive; }

void LayerShellOverlay::setLevel(SurfaceLevel layer) {
    Impl& d = *impl_;
    if (layer == d.layer || !d.alive) return;
    const SurfaceLevel before = d.shownLayer();
    d.layer = layer;
    d.applyLayer(before);
}

void LayerShellOverlay::setMenuOpen(bool open) {
    Impl& d = *impl_;
    if (open == d.menuOpen || !d.alive) return;
    const SurfaceLevel before = d.shownLayer();
    d.menuOpen = open;
    zwlr_layer_surface_v1_set_keyboard_interactivity(d.layerSurface, open ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                                                                          : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    d.applyLayer(before, !open);
}

void LayerShellOverlay::Impl::applyLayer(SurfaceLevel before, bool remap) {
    if (shownLayer() == before && !(remap && remapForLayer && configured)) {
        owner->commitState();
        return;
    }
    if (!remapForLayer || !configured) {
        zwlr_layer_surface_v1_set_layer(layerSurface, layerValue(shownLayer()));
        owner->commitState();
        return;
    }
    // Unmapped, the layer surface is as new: its state again, then the initial commit without a
    // buffer. The configure that answers maps it through onConfigure and a full present().
    wl_surface_attach(surface, nullptr, 0, 0);
    wl_surface_commit(surface);
    // An unmapped surface may never hear its frame callback: a new one comes with the next frame.
    if (frameCallback) {
        wl_callback_destroy(frameCallback);
        frameCallback = nullptr;
    }
    setUpRole();
    regionDirty = true;
    configured = false;
    committedSize = {};
    owner->commitState();
}

SurfaceLevel LayerShellOverlay::level() const { return impl_->layer; }
int LayerShellOverlay::width() const { return impl_->width; }
int LayerShellOverlay::height() const { return impl_->height; }
double LayerShellOverlay::refreshRate() const {
    const Impl::Output* o = impl_->bound;
    return o ? o->refresh / 1000.0 : 0;
}

double LayerShellOverlay::scale() const { return impl_->outputScale; }
bool LayerShellOverlay::isConfigured() const { return impl_->configured; }
int LayerShellOverlay::bufferCount() const { return int(impl_->buffers.size()); }

void LayerShellOverlay::setInputRegion(const std::vector<PixelRect>& deviceRects) {
    // The compositor takes the region in logical pixels: each device rectangle grown to whole ones.
    const int s = impl_->outputScale;
    std::vector<PixelRect> logicalRects;
    logicalRects.reserve(deviceRects.size());
    for (const PixelRect& r : deviceRects) {
        const int x0 = r.x / s, y0 = r.y / s;
        const int x1 = (r.x + r.width + s - 1) / s, y1 = (r.y + r.height + s - 1) / s;
        logicalRects.push_back({x0, y0, x1 - x0, y1 - y0});
    }
    if (logicalRects == impl_->region) return;
    impl_->region = logicalRects;
    impl_->regionDirty = true;
}

void LayerShellOverlay::commitState() {
    Impl& d = *impl_;
    if (!d.alive) return;
    // Before the first buffer, a commit may only carry state; that is all this one does.
    d.applyState();
    wl_surface_commit(d.surface);
    d.flush();
}

void LayerShellOverlay::present(const std::vector<PixelRect>& logicalAreas, const DrawFunction& draw) {
    Impl& d = *impl_;
    if (!d.alive || !d.configured || d.width <= 0 || d.height <= 0) return;
    const int s = d.outputScale;
    const PixelRect whole{0, 0, d.width * s, d.height * s};
    std::vector<PixelRect> areas;
    for (const PixelRect& a : logicalAreas) addArea(areas, whole.intersected({a.x * s, a.y * s, a.width * s, a.height * s}));

    Impl::Buffer* b = d.freeBuffer();
    if (!b) {
        // Every buffer is still the compositor's: this frame's areas wait in all of them, and
        // the shell hears onFrameDone once one comes back.
        for (auto& other : d.buffers)
            for (const PixelRect& a : areas) addArea(other->missed, a);
        d.waitingForBuffer = d.alive;
        return;
    }
    std::vector<PixelRect> redraw = b->missed;
    for (const PixelRect& a : areas) addArea(redraw, a);
    for (const PixelRect& a : redraw) draw(*b->image, a);
    b->missed.clear();
    for (auto& other : d.buffers)
        if (other.get() != b)
            for (const PixelRect& a : areas) addArea(other->missed, a);

    d.applyState();
    wl_surface_attach(d.surface, b->buffer, 0, 0);
    // Damage is relative to what is on screen: this frame's areas, or everything after a resize.
    if (!(d.committedSize == PixelRect{0, 0, b->width, b->height})) {
        wl_surface_damage_buffer(d.surface, 0, 0, b->width, b->height);
        d.committedSize = {0, 0, b->width, b->height};
    } else {
        for (const PixelRect& a : areas) wl_surface_damage_buffer(d.surface, a.x, a.y, a.width, a.height);
    }
    if (!d.frameCallback) {
        d.frameCallback = wl_surface_frame(d.surface);
        wl_callback_add_listener(d.frameCallback, &frameListener, &d);
    }
    b->busy = true;
    wl_surface_commit(d.surface);
    d.flush();
}

}  // namespace platform::wayland
