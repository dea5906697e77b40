// SPDX-License-Identifier: MIT
// A small client of LayerShellOverlay for the real-compositor tests: an orange disc on a clear
// overlay, with an input region around the disc, logging what the overlay hears. What the tests
// check with it: clicks on the disc reach it and clicks beside it the window beneath, the layer
// puts it above or below normal windows, a panel's exclusive zone shrinks its configure, buffers
// are reused and only changed areas are drawn.
//
//   swishy_layer_disc --log FILE [--disc X,Y,R] [--layer top|bottom]
//       log lines: "configure W H SCALE", "press X Y BUTTON", "release X Y BUTTON",
//                  "frame N BUFFERS DRAWN" (N-th present, buffers in use, device pixels drawn),
//                  "done N" (the frame callback after the N-th present)
//       commands on stdin, each answered "ok": "layer top|bottom", "disc X Y R",
//       "animate N" (the disc moves 4 pixels right on each of the next N frame callbacks)
//   swishy_layer_disc --panel HEIGHT
//       a grey panel along the bottom edge that reserves HEIGHT pixels (an exclusive zone),
//       drawn with the protocol directly; prints "panel W H" once shown
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include <QImage>

#include <wayland-client.h>

#include "platform/desktop/wayland/LayerShellOverlay.h"
// The generated header names an argument "namespace", a C++ keyword.
#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace

namespace {

using platform::wayland::LayerShellOverlay;
using platform::PixelRect;
using platform::PointerEvent;
using platform::SurfaceLevel;

constexpr uint32_t discColour = 0xFFE07020;  // opaque orange, premultiplied ARGB

// The button as the log has always said it: X11's numbering.
int buttonNumber(platform::PointerButton button) {
    switch (button) {
    case platform::PointerButton::Left: return 1;
    case platform::PointerButton::Middle: return 2;
    case platform::PointerButton::Right: return 3;
    case platform::PointerButton::Other: break;
    }
    return 8;
}

struct Disc {
    int x = 300, y = 300, r = 60;
    PixelRect box() const { return {x - r, y - r, 2 * r, 2 * r}; }
    // The same in device pixels, as the input region takes it.
    PixelRect deviceBox(int scale) const { return {(x - r) * scale, (y - r) * scale, 2 * r * scale, 2 * r * scale}; }
};

class DiscClient {
public:
    DiscClient(LayerShellOverlay& overlay, FILE* log, Disc disc) : overlay_(overlay), log_(log), disc_(disc) {
        overlay_.onConfigure = [this] {
            std::fprintf(log_, "configure %d %d %d\n", overlay_.width(), overlay_.height(), int(overlay_.scale()));
            overlay_.setInputRegion({disc_.deviceBox(int(overlay_.scale()))});
            present({{0, 0, overlay_.width(), overlay_.height()}});
        };
        overlay_.onPointer = [this](const PointerEvent& e) {
            if (e.kind == PointerEvent::Kind::Press || e.kind == PointerEvent::Kind::Release)
                std::fprintf(log_, "%s %.0f %.0f %d\n", e.kind == PointerEvent::Kind::Press ? "press" : "release",
                             e.x, e.y, buttonNumber(e.button));
        };
        overlay_.onClosed = [this](const std::string& why) { std::fprintf(log_, "closed %s\n", why.c_str()); };
        overlay_.onFrameDone = [this] {
            std::fprintf(log_, "done %d\n", frames_);
            if (animate_ > 0) {
                --animate_;
                step(disc_.x + 4, disc_.y);
            }
        };
    }

    std::string run(const std::string& line) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "layer") {
            std::string which;
            in >> which;
            overlay_.setLevel(which == "top" ? SurfaceLevel::Floating : SurfaceLevel::Desktop);
        } else if (command == "disc") {
            Disc next;
            if (!(in >> next.x >> next.y >> next.r)) return "error disc X Y R";
            disc_.r = next.r;
            step(next.x, next.y);
        } else if (command == "animate") {
            // Moves the disc 4 pixels right on each of the next N frame callbacks, as a scene in
            // play would: one frame, then wait for the compositor.
            if (!(in >> animate_) || animate_ < 1) return "error animate FRAMES";
            --animate_;
            step(disc_.x + 4, disc_.y);
        } else {
            return "error unknown command " + command;
        }
        return "ok";
    }

private:
    void step(int x, int y) {
        const PixelRect old = disc_.box();
        disc_.x = x;
        disc_.y = y;
        overlay_.setInputRegion({disc_.deviceBox(int(overlay_.scale()))});
        present({old, disc_.box()});
    }

    void present(const std::vector<PixelRect>& areas) {
        long drawn = 0;
        overlay_.present(areas, [&](QImage& image, const PixelRect& a) {
            // Device pixels: the disc's centre and radius scaled, each pixel of the area written.
            const double s = image.devicePixelRatio();
            const double cx = disc_.x * s, cy = disc_.y * s, r = disc_.r * s;
            for (int y = a.y; y < a.y + a.height; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
                for (int x = a.x; x < a.x + a.width; ++x) {
                    const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                    row[x] = dx * dx + dy * dy <= r * r ? discColour : 0;
                }
            }
            drawn += long(a.width) * a.height;
        });
        std::fprintf(log_, "frame %d %d %ld\n", ++frames_, overlay_.bufferCount(), drawn);
    }

    LayerShellOverlay& overlay_;
    FILE* log_;
    Disc disc_;
    int frames_ = 0;
    int animate_ = 0;  // frames still to move
};

int runDisc(const std::string& logPath, Disc disc, SurfaceLevel layer) {
    FILE* log = std::fopen(logPath.c_str(), "a");
    if (!log) {
        std::perror(logPath.c_str());
        return 2;
    }
    std::setvbuf(log, nullptr, _IOLBF, 0);
    std::string why;
    auto overlay = LayerShellOverlay::create(layer, &why);
    if (!overlay) {
        std::fprintf(log, "unavailable %s\n", why.c_str());
        std::cout << "error " << why << std::endl;
        return 1;
    }
    DiscClient client(*overlay, log, disc);
    std::cout << "ready" << std::endl;
    pollfd fds[2] = {{overlay->fd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    std::string pending;
    while (overlay->isAlive()) {
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[0].revents) overlay->dispatch();
        if (fds[1].revents) {
            char chunk[512];
            const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (n <= 0) break;  // the test is done with us
            pending.append(chunk, std::size_t(n));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (!line.empty()) std::cout << client.run(line) << std::endl;
            }
        }
    }
    std::fclose(log);
    return 0;
}

// --- the panel: the layer shell used directly ------------------------------------------------

struct Panel {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    zwlr_layer_shell_v1* shell = nullptr;
    wl_surface* surface = nullptr;
    wl_buffer* buffer = nullptr;
    int height = 0;
    bool shown = false;
};

void panelGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* p = static_cast<Panel*>(data);
    const std::string_view i = interface;
    if (i == wl_compositor_interface.name)
        p->compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    else if (i == wl_shm_interface.name)
        p->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (i == zwlr_layer_shell_v1_interface.name)
        p->shell = static_cast<zwlr_layer_shell_v1*>(wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 2));
}
void panelGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener panelRegistry = {.global = panelGlobal, .global_remove = panelGlobalRemove};

void panelConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t w, uint32_t h) {
    auto* p = static_cast<Panel*>(data);
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    if (p->shown) return;
    const int stride = int(w) * 4;
    const std::size_t bytes = std::size_t(stride) * h;
    const int fd = memfd_create("swishy-panel", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, off_t(bytes)) != 0) return;
    void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) return;
    auto* px = static_cast<uint32_t*>(pixels);
    for (std::size_t i = 0; i < bytes / 4; ++i) px[i] = 0xFF505050;
    wl_shm_pool* pool = wl_shm_create_pool(p->shm, fd, int32_t(bytes));
    p->buffer = wl_shm_pool_create_buffer(pool, 0, int(w), int(h), stride, WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
    ::close(fd);
    wl_surface_attach(p->surface, p->buffer, 0, 0);
    wl_surface_damage_buffer(p->surface, 0, 0, int(w), int(h));
    wl_surface_commit(p->surface);
    p->shown = true;
    std::cout << "panel " << w << " " << h << std::endl;
}
void panelClosed(void*, zwlr_layer_surface_v1*) { std::exit(0); }
const zwlr_layer_surface_v1_listener panelListener = {.configure = panelConfigure, .closed = panelClosed};

int runPanel(int height) {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::cout << "error no Wayland display" << std::endl;
        return 1;
    }
    Panel p;
    p.height = height;
    wl_registry_add_listener(wl_display_get_registry(display), &panelRegistry, &p);
    wl_display_roundtrip(display);
    if (!p.compositor || !p.shm || !p.shell) {
        std::cout << "error no layer shell" << std::endl;
        return 1;
    }
    p.surface = wl_compositor_create_surface(p.compositor);
    zwlr_layer_surface_v1* layer =
        zwlr_layer_shell_v1_get_layer_surface(p.shell, p.surface, nullptr, ZWLR_LAYER_SHELL_V1_LAYER_TOP, "panel");
    zwlr_layer_surface_v1_add_listener(layer, &panelListener, &p);
    zwlr_layer_surface_v1_set_anchor(layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_size(layer, 0, uint32_t(height));
    zwlr_layer_surface_v1_set_exclusive_zone(layer, height);
    wl_surface_commit(p.surface);
    while (wl_display_dispatch(display) >= 0) {
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string log;
    Disc disc;
    auto layer = SurfaceLevel::Floating;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--panel" && hasValue) return runPanel(std::atoi(argv[++i]));
        if (a == "--log" && hasValue) {
            log = argv[++i];
        } else if (a == "--disc" && hasValue) {
            if (std::sscanf(argv[++i], "%d,%d,%d", &disc.x, &disc.y, &disc.r) != 3) log.clear();
        } else if (a == "--layer" && hasValue) {
            layer = std::string_view(argv[++i]) == "bottom" ? SurfaceLevel::Desktop
                                                             : SurfaceLevel::Floating;
        }
    }
    if (log.empty()) {
        std::fprintf(stderr, "usage: swishy_layer_disc --log FILE [--disc X,Y,R] [--layer top|bottom]\n"
                             "       swishy_layer_disc --panel HEIGHT\n");
        return 2;
    }
    return runDisc(log, disc, layer);
}
