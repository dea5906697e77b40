// SPDX-License-Identifier: MIT
// Entry point: parses the command line, then either plays a replay script headless or starts the
// desktop toy.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "main/app/Desktop.h"
#include "main/sim/Replay.h"
#include "platform/desktop/DesktopServices.h"
#include "platform/desktop/WindowSystem.h"

namespace {

constexpr const char* kUsage =
    "Usage: swishy [OPTION]\n"
    "A basketball hoop and a ball that live on your desktop.\n"
    "\n"
    "  --replay FILE   play the script FILE (- reads standard input) without a display,\n"
    "                  printing the states it asks for and writing its snapshots\n"
    "  --backend=PATH  how the toy reaches the screen: 'layer-shell' (a Wayland layer\n"
    "                  surface), 'x11-pieces' (small X11 windows, one per piece of\n"
    "                  the toy), 'x11' (one X11 window, through XWayland in a Wayland\n"
    "                  session) or 'auto' (the default); SWISHY_BACKEND does the same\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "Without an option Swishy starts on the current display: in a Wayland session as a\n"
    "layer surface where the compositor offers the layer shell (KDE Plasma, sway and the\n"
    "other wlroots compositors), otherwise (GNOME, weston) as small X11 windows through\n"
    "XWayland; in an X11 session as one X11 window.\n"
    "Settings are kept in $XDG_CONFIG_HOME/swishy/settings.json (~/.config/swishy by default).\n";

}  // namespace

int main(int argc, char** argv) {
    // A write past the file size limit (ulimit -f) or into a socket whose reader has gone must
    // fail with an error the caller handles (a settings save keeps the old file, a snapshot is
    // removed), not end the program.
    ::signal(SIGXFSZ, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);
    std::string replayFile;
    std::optional<platform::DesktopPath> backend;
    bool replay = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (arg == "--version") {
            std::cout << "swishy " << SWISHY_VERSION << "\n";
            return 0;
        }
        if (arg == "--replay") {
            if (i + 1 >= argc) {
                std::cerr << "swishy: --replay needs a script file (or - for standard input)\n";
                return 2;
            }
            replay = true;
            replayFile = argv[++i];
            continue;
        }
        if (arg.starts_with("--replay=")) {
            replay = true;
            replayFile = std::string(arg.substr(9));
            continue;
        }
        if (arg == "--backend" || arg.starts_with("--backend=")) {
            std::string name;
            if (arg == "--backend") {
                if (i + 1 >= argc) {
                    std::cerr << "swishy: --backend needs a path: layer-shell, x11-pieces, x11 or auto\n";
                    return 2;
                }
                name = argv[++i];
            } else {
                name = std::string(arg.substr(10));
            }
            if (!platform::parseDesktopPath(name, backend)) {
                std::cerr << "swishy: unknown backend '" << name << "' (layer-shell, x11-pieces, x11 or auto)\n";
                return 2;
            }
            continue;
        }
        std::cerr << "swishy: unknown option '" << arg << "'\nTry 'swishy --help' for more information.\n";
        return 2;
    }

    if (replay) {
        platform::installDesktopServices();
        return swishy::runReplayFile(replayFile, std::cout, std::cerr);
    }
    return swishy::runDesktop(argc, argv, backend);
}
