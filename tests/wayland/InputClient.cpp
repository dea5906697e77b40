// SPDX-License-Identifier: MIT
// A virtual pointer and keyboard for the real-compositor tests: input that enters a Wayland
// compositor through its own input path, as a physical device's would, so it reaches native
// Wayland windows, layer surfaces and XWayland alike (XTEST through XWayland reaches none of
// the first two).
//
// It speaks what the compositor offers: the wlr virtual-pointer and virtual-keyboard protocols
// (sway and the other wlroots compositors) or KWin's fake-input protocol. The devices are made
// once and stay connected for the whole run: a device created just before a press loses it.
//
//   swishy_wayland_input            (WAYLAND_DISPLAY names the compositor)
//
// Commands on stdin, one a line; each is answered "ok" (after a round trip, so the compositor
// has the events) or "error ...":
//   move X Y              absolute pointer position, global logical pixels
//   extent W H            the layout's size in logical pixels, where it is more than the first
//                         output (several outputs: wlroots maps absolute motion onto the whole
//                         layout and tells no client where its outputs are)
//   press|release BUTTON  left, middle or right
//   click BUTTON          press and release
//   keydown|keyup KEY     space, alt, escape, return, shift, ctrl, or a number (evdev code)
//   key KEY               keydown and keyup
// On start it prints "ready wlr" or "ready kwin", or one line "error ..." and exits 1.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include <linux/input-event-codes.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "fake-input-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

struct Globals {
    wl_seat* seat = nullptr;
    wl_output* output = nullptr;
    zwlr_virtual_pointer_manager_v1* pointerManager = nullptr;
    zwp_virtual_keyboard_manager_v1* keyboardManager = nullptr;
    org_kde_kwin_fake_input* fakeInput = nullptr;
    uint32_t fakeInputVersion = 0;
    // The output's size in logical pixels: the extent of absolute wlr motion.
    int32_t modeWidth = 0, modeHeight = 0, scale = 1;
};

void outputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                    int32_t) {}
void outputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
    auto* g = static_cast<Globals*>(data);
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        g->modeWidth = width;
        g->modeHeight = height;
    }
}
void outputDone(void*, wl_output*) {}
void outputScale(void* data, wl_output*, int32_t factor) { static_cast<Globals*>(data)->scale = factor; }
void outputText(void*, wl_output*, const char*) {}
const wl_output_listener outputListener = {outputGeometry, outputMode, outputDone, outputScale, outputText, outputText};

void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto* g = static_cast<Globals*>(data);
    const std::string_view i = interface;
    if (i == wl_seat_interface.name && !g->seat) {
        g->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (i == wl_output_interface.name && !g->output) {
        g->output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
        wl_output_add_listener(g->output, &outputListener, g);
    } else if (i == zwlr_virtual_pointer_manager_v1_interface.name) {
        g->pointerManager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    } else if (i == zwp_virtual_keyboard_manager_v1_interface.name) {
        g->keyboardManager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    } else if (i == org_kde_kwin_fake_input_interface.name) {
        g->fakeInputVersion = std::min<uint32_t>(version, 4);
        g->fakeInput = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, g->fakeInputVersion));
    }
}
void globalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener = {global, globalRemove};

uint32_t now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint32_t(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

int buttonCode(const std::string& name) {
    if (name == "left") return BTN_LEFT;
    if (name == "right") return BTN_RIGHT;
    if (name == "middle") return BTN_MIDDLE;
    return -1;
}

int keyCode(const std::string& name) {
    static const std::map<std::string, int> keys = {
        {"space", KEY_SPACE}, {"alt", KEY_LEFTALT}, {"escape", KEY_ESC}, {"return", KEY_ENTER},
        {"shift", KEY_LEFTSHIFT}, {"ctrl", KEY_LEFTCTRL}, {"down", KEY_DOWN}, {"up", KEY_UP}};
    if (const auto it = keys.find(name); it != keys.end()) return it->second;
    char* end = nullptr;
    const long code = std::strtol(name.c_str(), &end, 10);
    return (end && *end == 0 && code > 0 && code < 0x300) ? int(code) : -1;
}

// Hands the compositor a US keymap through a sealed memory file, as the protocol asks; the state
// of its modifiers is kept in `state` (the virtual keyboard's client says them itself).
bool sendKeymap(zwp_virtual_keyboard_v1* keyboard, xkb_state** state) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context) return false;
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap) *state = xkb_state_new(keymap);
    char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    bool sent = false;
    if (text) {
        const size_t size = std::strlen(text) + 1;
        const int fd = memfd_create("swishy-keymap", MFD_CLOEXEC);
        if (fd >= 0 && ::write(fd, text, size) == ssize_t(size)) {
            zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, uint32_t(size));
            sent = true;
        }
        if (fd >= 0) ::close(fd);
        std::free(text);
    }
    if (keymap) xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return sent;
}

class Devices {
public:
    Devices(wl_display* display, Globals& g) : display_(display), g_(g) {}

    std::string setUp() {
        if (g_.fakeInput) {
            org_kde_kwin_fake_input_authenticate(g_.fakeInput, "swishy tests", "drives the toy in end-to-end tests");
            if (g_.fakeInputVersion < 3) return "error KWin's fake input lacks absolute motion (version < 3)";
            return "ready kwin";
        }
        if (!g_.pointerManager || !g_.seat) return "error the compositor offers no virtual pointer";
        pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g_.pointerManager, g_.seat);
        if (g_.keyboardManager) {
            keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(g_.keyboardManager, g_.seat);
            if (!sendKeymap(keyboard_, &keys_)) return "error cannot make a keymap for the virtual keyboard";
        }
        return "ready wlr";
    }

    std::string run(const std::string& line) {
        std::istringstream in(line);
        std::string command, what;
        in >> command;
        if (command == "extent") {
            if (!(in >> extentWidth_ >> extentHeight_)) return "error extent W H";
        } else if (command == "move") {
            double x = 0, y = 0;
            if (!(in >> x >> y)) return "error move X Y";
            move(x, y);
        } else if (command == "press" || command == "release" || command == "click") {
            in >> what;
            const int code = buttonCode(what);
            if (code < 0) return "error unknown button " + what;
            if (command != "release") button(code, true);
            if (command != "press") button(code, false);
        } else if (command == "keydown" || command == "keyup" || command == "key") {
            in >> what;
            const int code = keyCode(what);
            if (code < 0) return "error unknown key " + what;
            if (!keyboard_ && !(g_.fakeInput && g_.fakeInputVersion >= 4)) return "error no virtual keyboard";
            if (command != "keyup") key(code, true);
            if (command != "keydown") key(code, false);
        } else {
            return "error unknown command " + command;
        }
        if (wl_display_roundtrip(display_) < 0) return "error the compositor closed the connection";
        return "ok";
    }

private:
    void move(double x, double y) {
        if (g_.fakeInput) {
            org_kde_kwin_fake_input_pointer_motion_absolute(g_.fakeInput, wl_fixed_from_double(x),
                                                            wl_fixed_from_double(y));
            return;
        }
        const int scale = std::max(1, g_.scale);
        const uint32_t width = extentWidth_ ? extentWidth_ : uint32_t(g_.modeWidth / scale);
        const uint32_t height = extentHeight_ ? extentHeight_ : uint32_t(g_.modeHeight / scale);
        zwlr_virtual_pointer_v1_motion_absolute(pointer_, now(), uint32_t(std::max(0.0, x)), uint32_t(std::max(0.0, y)),
                                                width, height);
        zwlr_virtual_pointer_v1_frame(pointer_);
    }

    void button(int code, bool down) {
        if (g_.fakeInput) {
            org_kde_kwin_fake_input_button(g_.fakeInput, uint32_t(code), down ? 1 : 0);
            return;
        }
        zwlr_virtual_pointer_v1_button(pointer_, now(), uint32_t(code),
                                       down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
        zwlr_virtual_pointer_v1_frame(pointer_);
    }

    void key(int code, bool down) {
        if (g_.fakeInput) {
            org_kde_kwin_fake_input_keyboard_key(g_.fakeInput, uint32_t(code), down ? 1 : 0);
            return;
        }
        zwp_virtual_keyboard_v1_key(keyboard_, now(), uint32_t(code),
                                    down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
        // A real keyboard's modifiers come from the compositor's own state; a virtual one's
        // from its client: Ctrl held down must say so, or Ctrl+F reaches clients as a plain F.
        if (keys_ && xkb_state_update_key(keys_, uint32_t(code + 8), down ? XKB_KEY_DOWN : XKB_KEY_UP) != 0)
            zwp_virtual_keyboard_v1_modifiers(keyboard_, xkb_state_serialize_mods(keys_, XKB_STATE_MODS_DEPRESSED),
                                              xkb_state_serialize_mods(keys_, XKB_STATE_MODS_LATCHED),
                                              xkb_state_serialize_mods(keys_, XKB_STATE_MODS_LOCKED),
                                              xkb_state_serialize_layout(keys_, XKB_STATE_LAYOUT_EFFECTIVE));
    }

    wl_display* display_;
    Globals& g_;
    zwlr_virtual_pointer_v1* pointer_ = nullptr;
    uint32_t extentWidth_ = 0, extentHeight_ = 0;  // 0: the first output's size
    zwp_virtual_keyboard_v1* keyboard_ = nullptr;
    xkb_state* keys_ = nullptr;  // the modifiers the keys sent so far hold down
};

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::puts("error cannot connect to the Wayland display");
        return 1;
    }
    Globals g;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &g);
    wl_display_roundtrip(display);
    wl_display_roundtrip(display);  // the output's mode and scale
    Devices devices(display, g);
    const std::string ready = devices.setUp();
    wl_display_roundtrip(display);
    std::cout << ready << std::endl;
    if (ready.rfind("ready", 0) != 0) return 1;
    for (std::string line; std::getline(std::cin, line);) {
        if (line.empty()) continue;
        std::cout << devices.run(line) << std::endl;
    }
    wl_display_disconnect(display);
    return 0;
}
