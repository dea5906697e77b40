#!/usr/bin/env python3
"""End-to-end tests of the real Swishy on real Wayland compositors, started headless.

Each test class starts a compositor of its own: sway (wlroots' headless backend, pixman
renderer), KWin (its virtual backend), mutter (headless, one virtual monitor) or weston (its
headless backend), all with XWayland, with a throwaway $HOME and $XDG_RUNTIME_DIR. Programs start
inside the session with the environment the compositor gives its own children (WAYLAND_DISPLAY,
DISPLAY for XWayland, the session bus of KWin and mutter). Input enters through the compositor's
own input path: swishy_wayland_input, a virtual pointer and keyboard (wlr protocols on sway,
KWin's fake input), or mutter's RemoteDesktop D-Bus API, kept connected for the whole class;
weston's headless seat takes none. Screenshots come from grim on sway, KWin's ScreenShot2 D-Bus
API, mutter's ScreenCast API through PipeWire, and weston-screenshooter. A native Wayland window
(the click target on Qt's Wayland platform) logs the presses that reach it.

sway refuses to run as root: started as root (as CI does), the script re-runs itself as the
unprivileged user swishy-e2e, creating it when missing.

    wayland_test.py --swishy PATH --click-target PATH --input PATH --layer-disc PATH [--artifacts DIR]
                    [unittest args...]

Exits 77 (skipped) when every test was skipped: a compositor or tool is missing or cannot start.
"""

import argparse
import json
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import e2e_test as harness  # noqa: E402  (the X11 suite's processes, program and screenshot helpers)
from e2e_test import TARGET_COLOUR, Image, box_around, near, orange, wait_until  # noqa: E402

SKIPPED = 77
ARGS = None
REST = []  # the arguments left for unittest
HERE = os.path.dirname(os.path.abspath(__file__))
SCREEN = (1920, 1080)
USER = "swishy-e2e"
# Set by a script whose compositors need a private mount namespace (GNOME Shell): main() makes
# one, as root, before it drops to the test user (see private_system).
WANTS_PRIVATE_SYSTEM = False
# In the environment once that namespace is made.
PRIVATE_SYSTEM = "SWISHY_E2E_PRIVATE_SYSTEM"


class Unavailable(Exception):
    """The compositor or a tool it needs cannot run here: the class is skipped with this reason."""


def _tail(path, lines=15):
    try:
        with open(path, errors="replace") as f:
            return "".join(f.readlines()[-lines:])
    except OSError:
        return ""


class Compositor:
    """A headless compositor with XWayland, and the programs started inside it."""

    name = "compositor"
    tools = ()
    # Added to the native window's environment: where the compositor leaves decorations to the
    # client, Qt's title bar would shift the window's contents off the screen's coordinates.
    native_env = {}

    def __init__(self, test_name):
        self.test_name = test_name
        self.dir = tempfile.mkdtemp(prefix=f"swishy-wl-{test_name}-")
        self.runtime = os.path.join(self.dir, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        self.home = os.path.join(self.dir, "home")
        os.makedirs(self.home)
        self.procs = []
        self.env = None  # the session's environment, once it runs
        self.counter = 0

    def log(self, what):
        return os.path.join(self.dir, f"{what}.log")

    def base_env(self):
        drop = ("WAYLAND_DISPLAY", "DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY", "SESSION_MANAGER",
                "SWISHY_TEST_CONTROL", "SWISHY_SNAPSHOT", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                "DBUS_SESSION_BUS_ADDRESS", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP")
        env = {k: v for k, v in os.environ.items() if k not in drop}
        env.update(HOME=self.home, XDG_RUNTIME_DIR=self.runtime, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        return env

    def start(self):
        missing = [tool for tool in self.tools if not shutil.which(tool)]
        if missing:
            raise Unavailable(f"{self.name}: missing {', '.join(missing)}")
        self.launch_compositor()
        env_file = os.path.join(self.dir, "session.env")
        try:
            wait_until(lambda: os.path.exists(env_file) or self.procs[0].poll() is not None, 30,
                       f"{self.name} to start")
        except AssertionError:
            pass
        if not os.path.exists(env_file):
            raise Unavailable(f"{self.name} did not start:\n{_tail(self.log(self.name))}")
        session = {}
        with open(env_file) as f:
            for line in f:
                key, sep, value = line.rstrip("\n").partition("=")
                if sep:
                    session[key] = value
        self.env = self.base_env()
        for key in ("WAYLAND_DISPLAY", "DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "SWAYSOCK"):
            if key in session:
                self.env[key] = session[key]
        if "DISPLAY" not in self.env:
            raise Unavailable(f"{self.name} started without XWayland")
        self.env.setdefault("DBUS_SESSION_BUS_ADDRESS", "disabled:")
        self.env["XDG_SESSION_TYPE"] = "wayland"

    def write_env_command(self):
        """A shell command that writes the session's environment for the harness, atomically."""
        target = os.path.join(self.dir, "session.env")
        return f"env > {target}.tmp && mv {target}.tmp {target}"

    def session_script(self):
        """A script for compositors that run one program as their session: it writes the session's
        environment for the harness and then waits for the compositor to end it."""
        script = os.path.join(self.dir, "session.sh")
        with open(script, "w") as f:
            f.write(f"#!/bin/sh\n{self.write_env_command()}\nexec sleep infinity\n")
        os.chmod(script, 0o755)
        return script

    def stop(self):
        for proc in reversed(self.procs):
            harness._stop_process(proc)
            if proc in harness._live_processes:
                harness._live_processes.remove(proc)
        self.procs.clear()
        if os.environ.get("SWISHY_E2E_KEEP"):
            print(f"kept {self.dir}", file=sys.stderr)
        else:
            shutil.rmtree(self.dir, ignore_errors=True)

    def spawn(self, argv, name, env=None):
        proc = harness.spawn(argv, dict(self.env, **(env or {})), self.log(name))
        self.procs.append(proc)
        return proc

    def native_window(self, name, geometry=(0, 0, *SCREEN), colour=None):
        """The click target on Qt's Wayland platform (in another colour when given); returns its
        process and press log."""
        log = os.path.join(self.dir, f"{name}.presses")
        open(log, "w").close()
        more = ["--colour", ",".join(map(str, colour))] if colour else []
        proc = self.spawn([ARGS.click_target, "--log", log, "--caption", name,
                           "--at", ",".join(map(str, geometry)), *more], name,
                          dict(self.native_env, QT_QPA_PLATFORM="wayland"))
        return proc, log

    def input_device(self):
        """The virtual pointer and keyboard of this compositor, kept connected until closed."""
        return InputDevice(self)

    def screenshot(self, name):
        """The whole output as an Image; a PNG copy goes to the artifacts."""
        os.makedirs(ARGS.artifacts, exist_ok=True)
        ppm = os.path.join(self.dir, name + ".ppm")
        self.capture(ppm)
        if shutil.which("convert"):
            subprocess.run(["convert", ppm, os.path.join(ARGS.artifacts, f"{self.test_name}-{name}.png")],
                           capture_output=True, timeout=30)
        return Image(ppm)

    # Where the program keeps its settings in this session's home.
    def settings_file(self):
        return os.path.join(self.home, ".config", "swishy", "settings.json")


class Sway(Compositor):
    name = "sway"
    # sway 1.7 says nothing on its IPC when a floating window is only moved or resized.
    tells_window_moves = False
    tools = ("sway", "swaymsg", "grim", "Xwayland")
    scale = 1
    outputs = 1  # side by side, HEADLESS-1 leftmost
    extra_config = ""  # added to the configuration
    wrapper = ()  # what sway runs inside (a D-Bus session)

    def launch_compositor(self):
        config = os.path.join(self.dir, "sway.conf")
        with open(config, "w") as f:
            for i in range(self.outputs):
                f.write(f"output HEADLESS-{i + 1} resolution {SCREEN[0]}x{SCREEN[1]} position {i * SCREEN[0]} 0 "
                        f"scale {self.scale}\n")
            f.write("default_border none\n"
                    "default_floating_border none\n"
                    "focus_follows_mouse no\n"
                    "xwayland enable\n"
                    f"exec sh -c '{self.write_env_command()}'\n" + self.extra_config)
        env = dict(self.base_env(), WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                   WLR_RENDERER="pixman", WLR_HEADLESS_OUTPUTS=str(self.outputs))
        self.procs.append(harness.spawn([*self.wrapper, "sway", "-c", config], env, self.log("sway")))

    def swaymsg(self, *args):
        result = subprocess.run(["swaymsg", *args], env=self.env, capture_output=True, text=True, timeout=30)
        if result.returncode != 0:
            raise AssertionError(f"swaymsg {' '.join(args)} failed: {result.stdout}{result.stderr}")
        return result.stdout

    def place_window(self, title, geometry, placed=None):
        """Floats the window titled `title` at geometry (x, y, width, height) with a title bar and
        borders (sway's own, part of the frame), once it is there."""
        x, y, w, h = geometry
        command = f'[title="^{title}$"] floating enable, border normal 3, resize set {w} {h}, move position {x} {y}'
        def placed():
            result = subprocess.run(["swaymsg", command], env=self.env, capture_output=True, text=True, timeout=30)
            return result.returncode == 0
        wait_until(placed, 10, f"sway to float {title}")

    def capture(self, path):
        result = subprocess.run(["grim", "-t", "ppm", path], env=self.env, capture_output=True, text=True, timeout=30)
        if result.returncode != 0:
            raise AssertionError(f"grim failed: {result.stderr}")


class SwayWithBar(Sway):
    """sway under a D-Bus session of its own with swaybar at the bottom and its tray, a
    StatusNotifierItem host that draws no menus: it calls an item's Activate on a left click and
    ContextMenu on a right one. Programs started in the session find the bus and the tray."""
    name = "sway-with-bar"
    tools = Sway.tools + ("swaybar", "dbus-run-session")
    extra_config = "bar {\n    position bottom\n    tray_output *\n}\n"
    wrapper = ("dbus-run-session", "--")


class KWin(Compositor):
    name = "kwin"
    tells_window_moves = True
    tools = ("kwin_wayland", "dbus-run-session", "Xwayland")

    def launch_compositor(self):
        # The installed binary carries a file capability that cannot be granted here; a copy
        # without extended attributes runs. It keeps its name: KWin finds its Qt platform plugin by it.
        binary = os.path.join(self.dir, "bin", "kwin_wayland")
        os.makedirs(os.path.dirname(binary))
        shutil.copyfile(shutil.which("kwin_wayland"), binary)
        os.chmod(binary, 0o755)
        script = self.session_script()
        env = dict(self.base_env(), KWIN_WAYLAND_NO_PERMISSION_CHECKS="1", KWIN_SCREENSHOT_NO_PERMISSION_CHECKS="1")
        self.procs.append(harness.spawn(
            ["dbus-run-session", "--", binary, "--virtual", "--xwayland", "--width", str(SCREEN[0]),
             "--height", str(SCREEN[1]), "--no-lockscreen", "--socket", f"wayland-swishy-{os.getpid()}",
             "--exit-with-session", script], env, self.log("kwin")))

    def start(self):
        try:
            import dbus  # noqa: F401  (python3-dbus: screenshots)
        except ImportError:
            raise Unavailable("kwin: python3-dbus is missing (screenshots)")
        super().start()

    def place_window(self, title, geometry, placed):
        """Puts the frame of the window titled `title` at geometry (x, y, width, height) with a
        KWin script, run again until `placed()` says it is there (the window may not be yet)."""
        import dbus
        x, y, w, h = geometry
        script = os.path.join(self.dir, "place.js")
        with open(script, "w") as f:
            f.write("var all = workspace.clientList();\n"
                    "for (var i = 0; i < all.length; ++i)\n"
                    f"    if (all[i].caption === {json.dumps(title)})\n"
                    f"        all[i].frameGeometry = {{x: {x}, y: {y}, width: {w}, height: {h}}};\n")
        bus = dbus.bus.BusConnection(self.env["DBUS_SESSION_BUS_ADDRESS"])
        try:
            scripting = dbus.Interface(bus.get_object("org.kde.KWin", "/Scripting"), "org.kde.kwin.Scripting")
            deadline = time.monotonic() + 15
            while True:
                scripting.unloadScript("swishy-test-place")
                scripting.loadScript(script, "swishy-test-place", signature="ss")
                scripting.start()
                try:
                    wait_until(placed, 1, f"{title} placed")
                    return
                except AssertionError:
                    if time.monotonic() > deadline:
                        raise
        finally:
            bus.close()

    def capture(self, path):
        import dbus
        bus = dbus.bus.BusConnection(self.env["DBUS_SESSION_BUS_ADDRESS"])
        try:
            shot = dbus.Interface(bus.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2"),
                                  "org.kde.KWin.ScreenShot2")
            read_fd, write_fd = os.pipe()
            try:
                info = shot.CaptureArea(0, 0, SCREEN[0], SCREEN[1], {"native-resolution": True},
                                        dbus.types.UnixFd(write_fd))
            finally:
                os.close(write_fd)
            chunks = []
            while True:
                chunk = os.read(read_fd, 1 << 20)
                if not chunk:
                    break
                chunks.append(chunk)
            os.close(read_fd)
        finally:
            bus.close()
        data = b"".join(chunks)
        width, height, stride = int(info["width"]), int(info["height"]), int(info["stride"])
        # QImage's 32-bit formats are B, G, R, A bytes on this little-endian machine; the screen is opaque.
        if stride != 4 * width:
            data = b"".join(data[y * stride:y * stride + 4 * width] for y in range(height))
        rgb = bytearray(width * height * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = data[2::4], data[1::4], data[0::4]
        with open(path, "wb") as f:
            f.write(f"P6\n{width} {height}\n255\n".encode())
            f.write(rgb)


class InputDevice:
    """swishy_wayland_input, connected for the whole class: one command, one answer."""

    def __init__(self, compositor):
        self.compositor = compositor
        with open(compositor.log("input"), "ab") as log:
            self.proc = subprocess.Popen([ARGS.input], env=compositor.env, stdin=subprocess.PIPE,
                                         stdout=subprocess.PIPE, stderr=log, text=True, bufsize=1,
                                         start_new_session=True)
        harness._live_processes.append(self.proc)
        self.kind = self.proc.stdout.readline().strip()
        if not self.kind.startswith("ready"):
            self.close()
            raise Unavailable(f"{compositor.name}: no virtual input device: {self.kind or 'no answer'}")

    def close(self):
        self.proc.stdin.close()  # the client ends at the end of its input
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            harness._stop_process(self.proc)
        self.proc.stdout.close()
        if self.proc in harness._live_processes:
            harness._live_processes.remove(self.proc)

    def send(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline().strip()
        if answer != "ok":
            # A compositor that went away says why in its own log.
            died = self.compositor.procs and self.compositor.procs[0].poll() is not None
            why = f"\n{self.compositor.name} ended; its log ends:\n{_tail(self.compositor.log(self.compositor.name), 40)}" \
                if died else ""
            raise AssertionError(f"input '{command}': {answer or 'the input client ended'}{why}")

    def move(self, x, y):
        self.send(f"move {x:.0f} {y:.0f}")

    def click(self, button="left"):
        self.send(f"click {button}")


def _session_bus(address, mainloop=False):
    import dbus
    if mainloop:
        from dbus.mainloop.glib import DBusGMainLoop
        return dbus.bus.BusConnection(address, mainloop=DBusGMainLoop())
    return dbus.bus.BusConnection(address)


class Mutter(Compositor):
    """mutter 43 headless with one virtual monitor, in a D-Bus session of its own. Screenshots
    come from its ScreenCast API, read through PipeWire (started here, with its session manager)."""

    name = "mutter"
    tools = ("mutter", "dbus-run-session", "Xwayland", "pipewire", "wireplumber", "gst-launch-1.0")
    native_env = {"QT_WAYLAND_DISABLE_WINDOWDECORATION": "1"}

    def launch_compositor(self):
        script = self.session_script()
        self.procs.append(harness.spawn(
            ["dbus-run-session", "--", "mutter", "--headless", "--wayland", "--virtual-monitor",
             f"{SCREEN[0]}x{SCREEN[1]}", "--", script], self.base_env(), self.log("mutter")))
        self.cast = None

    def start(self):
        try:
            import dbus  # noqa: F401  (python3-dbus: input and screenshots)
            from gi.repository import GLib  # noqa: F401  (python3-gi: the screencast's signal)
        except ImportError as why:
            raise Unavailable(f"mutter: {why.name} is missing (python3-dbus, python3-gi)")
        super().start()
        self.spawn(["pipewire"], "pipewire")
        socket_path = os.path.join(self.runtime, "pipewire-0")
        try:
            wait_until(lambda: os.path.exists(socket_path), 10, "PipeWire")
        except AssertionError:
            raise Unavailable(f"mutter: PipeWire did not start:\n{_tail(self.log('pipewire'))}")
        # No Bluetooth: its monitor asks logind for the seat, and WirePlumber quits where that
        # fails (GNOME Shell's namespace has no /run/systemd), leaving the screencast unlinked.
        config = os.path.join(self.home, ".config", "wireplumber", "bluetooth.lua.d")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "80-no-bluetooth.lua"), "w") as f:
            f.write("bluez_monitor.enabled = false\n")
        self.spawn(["wireplumber"], "wireplumber")

    def screencast_node(self):
        """The PipeWire node of a screencast of the monitor, recorded from the first screenshot on
        and kept for the session (the cursor left out)."""
        if self.cast:
            return self.cast[1]
        import dbus
        from gi.repository import GLib
        bus = _session_bus(self.env["DBUS_SESSION_BUS_ADDRESS"], mainloop=True)
        name = "org.gnome.Mutter.ScreenCast"
        cast = dbus.Interface(bus.get_object(name, "/org/gnome/Mutter/ScreenCast"), name)
        session = dbus.Interface(bus.get_object(name, cast.CreateSession({})), name + ".Session")
        stream = bus.get_object(name, session.RecordMonitor("", {"cursor-mode": dbus.UInt32(0)}))
        nodes = []
        stream.connect_to_signal("PipeWireStreamAdded", nodes.append, dbus_interface=name + ".Stream")
        session.Start()
        deadline = time.monotonic() + 10
        context = GLib.MainContext.default()
        while not nodes and time.monotonic() < deadline:
            context.iteration(False) or time.sleep(0.02)
        if not nodes:
            bus.close()
            raise AssertionError("mutter's screencast gave no PipeWire stream")
        self.cast = (bus, int(nodes[0]))
        return self.cast[1]

    def capture(self, path):
        raw = path + ".rgb"
        result = subprocess.run(["gst-launch-1.0", "-q", "pipewiresrc", f"path={self.screencast_node()}",
                                 "num-buffers=1", "!", "videoconvert", "!", "video/x-raw,format=RGB", "!",
                                 "filesink", f"location={raw}"],
                                env=self.env, capture_output=True, text=True, timeout=30)
        if result.returncode != 0 or os.path.getsize(raw) != SCREEN[0] * SCREEN[1] * 3:
            raise AssertionError(f"no frame from mutter's screencast: {result.stderr[-500:]}")
        with open(path, "wb") as out, open(raw, "rb") as data:
            out.write(f"P6\n{SCREEN[0]} {SCREEN[1]}\n255\n".encode())
            out.write(data.read())
        os.remove(raw)

    def input_device(self):
        return RemoteDesktopInput(self)

    def stop(self):
        if getattr(self, "cast", None):
            self.cast[0].close()
            self.cast = None
        super().stop()


class GnomeShell(Mutter):
    """GNOME Shell 43 itself, top bar and all, headless with one virtual monitor, in a D-Bus
    session of its own. At start it asks logind, then UPower, on the system bus, and stops where
    /run/systemd/seats exists without a systemd or a system bus: it runs in the private mount
    namespace main() makes as root (empty /run/systemd and /run/dbus), with a system bus of its
    own there that offers no services. It starts in its overview. Input (RemoteDesktop) and
    screenshots (ScreenCast) are mutter's."""

    name = "gnome-shell"
    tools = ("gnome-shell", "dbus-run-session", "dbus-daemon", "Xwayland", "pipewire", "wireplumber",
             "gst-launch-1.0")
    SYSTEM_BUS = "/run/dbus/system_bus_socket"

    def launch_compositor(self):
        if not os.environ.get(PRIVATE_SYSTEM):
            raise Unavailable("gnome-shell: needs a private mount namespace with a system bus of its own "
                              "(the suite makes one when started as root)")
        self.cast = None
        config = os.path.join(self.dir, "system-bus.conf")
        with open(config, "w") as f:
            f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"\n'
                    ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                    f"<busconfig><type>system</type><listen>unix:path={self.SYSTEM_BUS}</listen>"
                    "<auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
                    + "".join(f'<allow send_type="{t}"/><allow receive_type="{t}"/>'
                              for t in ("method_call", "method_return", "error", "signal"))
                    + "</policy></busconfig>\n")
        bus = harness.spawn(["dbus-daemon", "--config-file", config, "--nofork", "--nopidfile"], self.base_env(),
                            self.log("system-bus"))
        try:
            wait_until(lambda: os.path.exists(self.SYSTEM_BUS) or bus.poll() is not None, 10, "the system bus")
        except AssertionError:
            pass
        if not os.path.exists(self.SYSTEM_BUS):
            harness._stop_process(bus)
            raise Unavailable(f"gnome-shell: its system bus did not start:\n{_tail(self.log('system-bus'))}")
        # gnome-shell runs no session program: the shell before it leaves the bus's address and
        # its own process id, and XWayland's display and authority come from its command line.
        pid_file = os.path.join(self.dir, "shell.pid")
        bus_file = os.path.join(self.dir, "session-bus")
        wayland = f"wayland-swishy-{os.getpid()}"
        shell = harness.spawn(
            ["dbus-run-session", "--", "sh", "-c",
             f'echo "$DBUS_SESSION_BUS_ADDRESS" > {bus_file} && echo $$ > {pid_file} && '
             f"exec gnome-shell --wayland --headless --virtual-monitor {SCREEN[0]}x{SCREEN[1]} "
             f"--wayland-display {wayland}"], self.base_env(), self.log("gnome-shell"))
        self.procs.append(shell)
        self.procs.append(bus)

        def xwayland():
            if not os.path.exists(pid_file) or not os.path.exists(bus_file):
                return None
            with open(pid_file) as f:
                parent = f.read().strip()
            for pid in filter(str.isdigit, os.listdir("/proc")):
                try:
                    with open(f"/proc/{pid}/stat") as f:
                        stat = f.read()
                    with open(f"/proc/{pid}/cmdline") as f:
                        argv = f.read().split("\0")
                except OSError:
                    continue
                if stat.rsplit(")", 1)[1].split()[1] == parent and os.path.basename(argv[0]) == "Xwayland" \
                        and "-auth" in argv:
                    return argv
            return None
        try:
            argv = wait_until(lambda: shell.poll() is None and xwayland(), 30, "gnome-shell and its XWayland")
        except AssertionError:
            return  # start() reports it, with the log
        with open(bus_file) as f:
            address = f.read().strip()
        target = os.path.join(self.dir, "session.env")
        with open(target + ".tmp", "w") as f:
            f.write(f"WAYLAND_DISPLAY={wayland}\nDISPLAY={argv[1]}\nXAUTHORITY={argv[argv.index('-auth') + 1]}\n"
                    f"DBUS_SESSION_BUS_ADDRESS={address}\n")
        os.rename(target + ".tmp", target)

    def start(self):
        super().start()
        # XWayland runs before the shell has its names on the session bus: input and screenshots
        # wait for them.
        import dbus
        bus = _session_bus(self.env["DBUS_SESSION_BUS_ADDRESS"])
        try:
            names = ("org.gnome.Shell", "org.gnome.Mutter.RemoteDesktop", "org.gnome.Mutter.ScreenCast")
            wait_until(lambda: all(bus.name_has_owner(n) for n in names), 30, "the shell's names on the bus")
            # A screencast asked for before the shell has finished starting gives no frames.
            wait_until(lambda: "GNOME Shell started at" in _tail(self.log(self.name), 200), 30, "the shell started")
        except (AssertionError, dbus.DBusException) as why:
            raise Unavailable(f"gnome-shell did not come up: {why}\n{_tail(self.log(self.name))}")
        finally:
            bus.close()


class Weston(Compositor):
    """weston 10 with its headless backend and desktop shell (a panel along the top); its seat
    has no devices and it offers no input protocol, so nothing can be clicked there.
    Screenshots: weston-screenshooter, allowed by --debug."""

    name = "weston"
    tools = ("weston", "weston-screenshooter", "Xwayland", "convert")
    native_env = {"QT_WAYLAND_DISABLE_WINDOWDECORATION": "1"}

    def launch_compositor(self):
        script = self.session_script()
        config = os.path.join(self.dir, "weston.ini")
        with open(config, "w") as f:
            f.write(f"[core]\nxwayland=true\n\n[autolaunch]\npath={script}\n")
        self.procs.append(harness.spawn(
            ["weston", "--backend=headless-backend.so", "--xwayland", "--use-pixman", f"--width={SCREEN[0]}",
             f"--height={SCREEN[1]}", "--debug", f"--socket=wayland-swishy-{os.getpid()}", f"--config={config}"],
            self.base_env(), self.log("weston")))

    def capture(self, path):
        folder = tempfile.mkdtemp(dir=self.dir)
        result = subprocess.run(["weston-screenshooter"], cwd=folder, env=self.env, capture_output=True,
                                text=True, timeout=30)
        shots = [n for n in os.listdir(folder) if n.endswith(".png")]
        if result.returncode != 0 or not shots:
            raise AssertionError(f"weston-screenshooter failed: {result.stderr}")
        subprocess.run(["convert", os.path.join(folder, shots[0]), path], check=True, timeout=30)
        shutil.rmtree(folder, ignore_errors=True)

    def input_device(self):
        raise Unavailable("weston: its headless seat has no input devices")


class RemoteDesktopInput:
    """mutter's RemoteDesktop D-Bus API as the virtual pointer and keyboard, with InputDevice's
    commands. One session, kept open for the whole class. Absolute motion would need a
    screencast stream; relative motion works without one: the pointer is pinned in the top-left
    corner once, then moved by the difference to each target. mutter applies no acceleration to
    it (the native window's logged presses land where they were sent)."""

    BUTTONS = {"left": 0x110, "right": 0x111, "middle": 0x112}  # BTN_LEFT, BTN_RIGHT, BTN_MIDDLE
    KEYS = {"space": 57, "alt": 56, "escape": 1, "return": 28, "shift": 42, "ctrl": 29, "down": 108,
            "up": 103, "f": 33}  # evdev key codes

    def __init__(self, compositor):
        import dbus
        self.bus = _session_bus(compositor.env["DBUS_SESSION_BUS_ADDRESS"])
        name = "org.gnome.Mutter.RemoteDesktop"
        try:
            desktop = dbus.Interface(self.bus.get_object(name, "/org/gnome/Mutter/RemoteDesktop"), name)
            self.session = dbus.Interface(self.bus.get_object(name, desktop.CreateSession()), name + ".Session")
            self.session.Start()
        except dbus.DBusException as why:
            self.bus.close()
            raise Unavailable(f"mutter: no RemoteDesktop session: {why}")
        self.kind = "ready mutter"
        self.down = set()
        self.session.NotifyPointerMotionRelative(-2.0 * SCREEN[0], -2.0 * SCREEN[1])
        self.at = (0, 0)
        # The seat gains its keyboard with the first key, and the first key is lost on the way:
        # a Shift tapped now gives the seat a keyboard before any program starts.
        self.session.NotifyKeyboardKeycode(self.KEYS["shift"], True)
        self.session.NotifyKeyboardKeycode(self.KEYS["shift"], False)

    def close(self):
        try:
            self.session.Stop()
        except Exception:  # noqa: BLE001  (mutter may be gone already)
            pass
        self.bus.close()

    def move(self, x, y):
        target = (min(max(round(x), 0), SCREEN[0] - 1), min(max(round(y), 0), SCREEN[1] - 1))
        dx, dy = target[0] - self.at[0], target[1] - self.at[1]
        if dx or dy:
            self.session.NotifyPointerMotionRelative(float(dx), float(dy))
        self.at = target

    def click(self, button="left"):
        self.send(f"click {button}")

    def send(self, command):
        words = command.split()
        if words[0] == "move" and len(words) == 3:
            self.move(float(words[1]), float(words[2]))
        elif words[0] in ("press", "release", "click") and len(words) == 2 and words[1] in self.BUTTONS:
            # A release of a button that is not down (a test's cleanup after its own release)
            # is left out: mutter's virtual device keeps no count of its own.
            code = self.BUTTONS[words[1]]
            if words[0] != "release":
                self.session.NotifyPointerButton(code, True)
                self.down.add(code)
            if words[0] != "press" and code in self.down:
                self.session.NotifyPointerButton(code, False)
                self.down.discard(code)
        elif words[0] in ("keydown", "keyup", "key") and len(words) == 2 and words[1] in self.KEYS:
            if words[0] != "keyup":
                self.session.NotifyKeyboardKeycode(self.KEYS[words[1]], True)
            if words[0] != "keydown":
                self.session.NotifyKeyboardKeycode(self.KEYS[words[1]], False)
        else:
            raise AssertionError(f"input '{command}': not a command of this device")


def presses(log):
    with open(log) as f:
        return [line.split() for line in f if line.startswith("press")]


def start_session(cls, compositor_class, with_input=True):
    """Starts a compositor of `compositor_class` for the test class `cls` (cls.compositor) with its
    input device kept connected (cls.input, unless with_input is false), both stopped with the
    class; skips the class with the reason when the compositor cannot run here."""
    cls.compositor = compositor_class(cls.__name__)
    cls.addClassCleanup(cls.compositor.stop)
    try:
        cls.compositor.start()
        if with_input:
            cls.input = cls.compositor.input_device()
            cls.addClassCleanup(cls.input.close)
    except Unavailable as why:
        raise unittest.SkipTest(str(why))


def launch_swishy(case, env=None, first_run=False):
    """Swishy inside case's compositor with its test control socket, stopped with the test; past
    its first launch unless first_run (then with no settings at all)."""
    compositor = case.compositor
    compositor.counter += 1
    settings = compositor.settings_file()
    os.makedirs(os.path.dirname(settings), exist_ok=True)
    if first_run:
        if os.path.exists(settings):
            os.remove(settings)
    else:
        with open(settings, "w") as f:
            f.write('{"hasLaunchedBefore": true}')
    app = harness.App(compositor, compositor.counter, env=env)
    case.addCleanup(app.stop)
    return app


def changed_box(before, after, avoid, step=4):
    """The bounding box (x, y, w, h) of the pixels that differ between two screenshots, on a grid,
    leaving out a square of half-size avoid[2] around (avoid[0], avoid[1]) (the cursor); None if
    nothing changed."""
    ax, ay, ar = avoid
    xs, ys = [], []
    for y in range(0, after.height, step):
        for x in range(0, after.width, step):
            if abs(x - ax) <= ar and abs(y - ay) <= ar:
                continue
            if before.pixel(x, y) != after.pixel(x, y):
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return (min(xs), min(ys), max(xs) - min(xs) + step, max(ys) - min(ys) + step)


def grab_hoop(case, app):
    """Presses on the middle of the resting hoop's backboard through the compositor's input and
    waits for the grab (the button stays down; a cleanup lets go). Returns the point pressed and
    the hoop's origin before."""
    app.wait_rest()
    x, y, w, h = app.rect("backboard")
    origin = [float(v) for v in app.state()["hoopOrigin"].split(",")]
    grip = (x + w / 2, y + h / 2)
    case.input.move(*grip)
    case.input.send("press left")
    case.addCleanup(case.input.send, "release left")
    wait_until(lambda: app.state()["dragging"] == "hoop", 5, "the hoop's grab")
    return grip, origin


def wait_hoop_saved(case, app, expected_x):
    """Until the settings file holds the hoop's origin at `expected_x` (the program saves it when
    a drag ends); returns the origin the program reports."""
    moved = [float(v) for v in app.state()["hoopOrigin"].split(",")]
    case.assertAlmostEqual(moved[0], expected_x, delta=2)

    def saved():
        try:
            with open(case.compositor.settings_file()) as f:
                settings = json.load(f)
        except (OSError, ValueError):
            return False
        return abs(settings.get("hoopOriginX", 0) - moved[0]) < 0.5
    wait_until(saved, 5, "the hoop's origin in the settings file")
    return moved


def hold_ball_up(case, app, rest):
    """Presses on the ball resting at `rest`, drags it 400 points towards the middle and 300 up
    through the compositor's input, and waits until it hangs under the pointer (the button stays
    down; a cleanup lets go)."""
    case.input.move(*rest)
    case.input.send("press left")
    case.addCleanup(case.input.send, "release left")
    wait_until(lambda: app.state()["dragging"] == "ball", 5, "the grab")
    sign = 1 if rest[0] < SCREEN[0] / 2 else -1
    target = (rest[0] + sign * 400, rest[1] - 300)
    steps = 20
    for i in range(1, steps + 1):
        case.input.move(rest[0] + (target[0] - rest[0]) * i / steps, rest[1] + (target[1] - rest[1]) * i / steps)

    def hanging():
        x, y = app.point("ball")
        return abs(x - target[0]) < 6 and abs(y - target[1]) < 30
    wait_until(hanging, 10, "the ball to hang under the pointer")


class CompositorCases:
    """A compositor of the class's own, the virtual input device, and a native Wayland window
    covering the screen that logs the presses reaching it."""

    compositor_class = None

    @classmethod
    def setUpClass(cls):
        start_session(cls, cls.compositor_class)
        # Started after the input device, so that its seat has a pointer from the start.
        cls.native, cls.native_log = cls.compositor.native_window("native")
        shot = lambda: cls.compositor.screenshot("native-window")
        wait_until(lambda: near(shot().pixel(SCREEN[0] // 2, SCREEN[1] // 2), TARGET_COLOUR), 20,
                   "the native window to show")

    def wait_for_press(self, count, timeout=5):
        wait_until(lambda: len(presses(self.native_log)) >= count, timeout, "a press on the native window")
        return presses(self.native_log)[-1]

    def test_the_virtual_pointer_reaches_the_native_window(self):
        """The harness itself: a click through the compositor's input path lands where it was sent."""
        before = len(presses(self.native_log))
        self.input.move(700, 450)
        self.input.click()
        self.assertEqual(self.wait_for_press(before + 1)[1:4], ["700", "450", "1"])

    def click_empty_spot(self, app, ball):
        """Clicks an empty spot of the overlay, far from the ball at `ball` and the hoop, through the
        compositor's input, and checks that the native window beneath got it and the toy did not."""
        bx, by, bw, bh = app.rect("backboard")
        spot = (SCREEN[0] // 2, 300)
        self.assertGreater(abs(spot[0] - ball[0]) + abs(spot[1] - ball[1]), 200)
        self.assertFalse(bx - 50 < spot[0] < bx + bw + 50 and by - 50 < spot[1] < by + bh + 50)
        before = len(presses(self.native_log))
        self.input.move(*spot)
        self.input.click()
        self.assertEqual(self.wait_for_press(before + 1, timeout=3)[1:3], [str(spot[0]), str(spot[1])])
        self.assertEqual(app.state()["dragging"], "none")


class XWaylandCases(CompositorCases):
    """Today's Swishy (X11 through XWayland) on a real compositor, floating above the native window."""

    def launch(self):
        """Swishy, past its first launch and always on top (KWin keeps it below the native
        window otherwise; sway keeps it above either way)."""
        app = launch_swishy(self, env={"SWISHY_BACKEND": "x11"})
        app.trigger("Always on Top")
        wait_until(lambda: app.state()["alwaysOnTop"] == "1", 5, "Always on Top")
        return app

    def test_a_press_on_the_ball_grabs_it_and_a_drag_moves_it(self):
        app = self.launch()
        app.wait_rest()
        rest = app.point("ball")
        # The screen follows the program's state a frame or two later: screenshots are awaited.
        wait_until(lambda: self.compositor.screenshot("ball-at-rest").count(box_around(rest, 20), orange) > 100, 5,
                   "the ball drawn where it rests")

        hold_ball_up(self, app, rest)

        def drawn_under_the_pointer():
            held = app.point("ball")
            shot = self.compositor.screenshot("ball-dragged")
            return shot.count(box_around(held, 20), orange) > 100 and shot.count(box_around(rest, 10), orange) < 20
        wait_until(drawn_under_the_pointer, 5, "the ball drawn under the pointer and gone from where it rested")
        self.input.send("release left")
        wait_until(lambda: app.state()["dragging"] == "none", 5, "the release")

    @unittest.expectedFailure
    def test_a_click_on_an_empty_spot_of_the_overlay_reaches_the_native_window(self):
        # Fails through XWayland: it never gives the overlay's surface a Wayland input region,
        # so the compositor hands every click over the overlay's rectangle to the overlay. A
        # layer surface with an input region lets this click through.
        app = self.launch()
        app.wait_rest()
        ball = app.point("ball")
        self.click_empty_spot(app, ball)


class LayerClient:
    """swishy_layer_disc: an overlay of the layer-shell class with a disc, or a panel."""

    def __init__(self, compositor, name, argv):
        self.log = os.path.join(compositor.dir, f"{name}.events")
        open(self.log, "w").close()
        with open(compositor.log(name), "ab") as err:
            self.proc = subprocess.Popen([ARGS.layer_disc, *argv], env=compositor.env, stdin=subprocess.PIPE,
                                         stdout=subprocess.PIPE, stderr=err, text=True, bufsize=1,
                                         start_new_session=True)
        harness._live_processes.append(self.proc)
        self.greeting = self.proc.stdout.readline().strip()

    def send(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline().strip()
        if answer != "ok":
            raise AssertionError(f"layer client '{command}': {answer or 'it ended'}")

    def events(self, kind):
        with open(self.log) as f:
            return [line.split()[1:] for line in f if line.startswith(kind + " ")]

    def close(self):
        if self.proc.poll() is None:
            self.proc.stdin.close()
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                harness._stop_process(self.proc)
        else:
            self.proc.stdin.close()
        self.proc.stdout.close()
        if self.proc in harness._live_processes:
            harness._live_processes.remove(self.proc)


class LayerShellCases(CompositorCases):
    """The overlay class as a layer surface (a disc with an input region around it) over the
    native window: clicks, layers, panels, frames."""

    DISC = (400, 400, 60)
    PANEL = 40

    def start_overlay(self, layer="top", disc=DISC):
        self.compositor.counter += 1
        log = os.path.join(self.compositor.dir, f"disc-{self.compositor.counter}.events")
        client = LayerClient(self.compositor, f"disc-{self.compositor.counter}",
                             ["--log", log, "--disc", ",".join(map(str, disc)), "--layer", layer])
        client.log = log
        self.addCleanup(client.close)
        if client.greeting != "ready":
            raise AssertionError(f"the layer client did not start: {client.greeting}")
        wait_until(lambda: client.events("frame"), 10, "the overlay's first frame")
        return client

    def start_panel(self):
        panel = LayerClient(self.compositor, "panel", ["--panel", str(self.PANEL)])
        self.addCleanup(panel.close)
        self.assertEqual(panel.greeting.split()[0], "panel", panel.greeting)
        return panel

    def shows(self, point, colour_test, what):
        # Up and left of the point: grim draws the cursor, whose arrow hangs down and right of it.
        probe = (point[0] - 25, point[1] - 25)
        wait_until(lambda: colour_test(self.compositor.screenshot("probe").pixel(*probe)), 5, what)

    def click_reaches(self, point, client):
        """Clicks at a global point; returns "overlay" or "native" by whose log got the press."""
        overlay_before = len(client.events("press"))
        native_before = len(presses(self.native_log))
        self.input.move(*point)
        self.input.click()
        wait_until(lambda: len(client.events("press")) > overlay_before or len(presses(self.native_log)) > native_before,
                   5, f"the click at {point} to land")
        if len(client.events("press")) > overlay_before:
            self.assertEqual(client.events("press")[-1], [str(point[0]), str(point[1]), "1"])
            return "overlay"
        self.assertEqual(presses(self.native_log)[-1][1:3], [str(point[0]), str(point[1])])
        return "native"

    def test_clicks_on_the_disc_reach_it_and_beside_it_the_window_beneath(self):
        disc = self.start_overlay()
        self.assertEqual(disc.events("configure")[0], [str(SCREEN[0]), str(SCREEN[1]), "1"])
        self.shows(self.DISC[:2], orange, "the disc")
        x, y, r = self.DISC
        self.assertEqual(self.click_reaches((x, y), disc), "overlay")
        self.assertEqual(self.click_reaches((x + r + 30, y), disc), "native")
        self.assertEqual(self.click_reaches((x, y - r - 30), disc), "native")

        # The disc moves twice: each buffer repairs what it missed, the input region follows.
        path = [(x, y), (800, 500), (1200, 300), (1500, 600)]
        for old, new in zip(path, path[1:]):
            disc.send(f"disc {new[0]} {new[1]} {r}")
            self.shows(new, orange, f"the disc at {new}")
            self.assertEqual(self.click_reaches(new, disc), "overlay")
            self.assertEqual(self.click_reaches(old, disc), "native")
        shot = self.compositor.screenshot("disc-moved")
        for old in path[:-1]:
            self.assertEqual(shot.count(box_around(old, r), orange), 0, f"a stale disc at {old}")
        self.assertGreater(shot.count(box_around(path[-1], r), orange), 3 * r * r)
        # A buffer's first frame draws everything; later ones only the disc's old and new
        # squares plus what that buffer missed. At most three buffers, reused.
        wait_until(lambda: disc.events("done") and disc.events("done")[-1] == disc.events("frame")[-1][:1], 5,
                   "the frame callback after the last frame")
        frames = [[int(v) for v in f] for f in disc.events("frame")]
        buffers = max(f[1] for f in frames)
        self.assertLessEqual(buffers, 3)
        self.assertEqual(frames[0][2], SCREEN[0] * SCREEN[1])
        self.assertLessEqual(sum(1 for f in frames if f[2] > 4 * (2 * r) ** 2), buffers, frames)
        self.assertLessEqual(frames[-1][2], 4 * (2 * r) ** 2, frames)

    def test_frames_paced_by_frame_callbacks_reuse_buffers_and_draw_only_what_moved(self):
        disc = self.start_overlay()
        wait_until(lambda: disc.events("done"), 5, "the first frame callback")
        first = len(disc.events("frame"))
        disc.send("animate 60")
        wait_until(lambda: len(disc.events("frame")) >= first + 60 and len(disc.events("done")) >= first + 60, 20,
                   "sixty frames, each after the compositor's frame callback")
        frames = [[int(v) for v in f] for f in disc.events("frame")]
        x, y, r = self.DISC
        buffers = max(f[1] for f in frames)
        self.assertLessEqual(buffers, 3)
        # Each buffer's first frame draws the whole surface; every other frame only the squares
        # the disc left and entered (with what that buffer missed: at most three frames' worth).
        full = [f for f in frames if f[2] == SCREEN[0] * SCREEN[1]]
        self.assertLessEqual(len(full), buffers, frames)
        for frame in frames[len(full):]:
            self.assertLessEqual(frame[2], 3 * 2 * (2 * r + 4) * (2 * r), frame)
        end = (x + 4 * 60, y)
        self.shows(end, orange, "the disc where the animation ended")
        shot = self.compositor.screenshot("animated")
        self.assertEqual(shot.count((x - r, y - r, 4 * 60 - 2 * r - 30, 2 * r), orange), 0, "a trail")
        self.assertEqual(self.click_reaches(end, disc), "overlay")

    def test_top_is_above_a_normal_window_and_bottom_below(self):
        disc = self.start_overlay(layer="top")
        centre = self.DISC[:2]
        self.shows(centre, orange, "the disc above the window")
        self.assertEqual(self.click_reaches(centre, disc), "overlay")
        disc.send("layer bottom")
        self.shows(centre, lambda c: near(c, TARGET_COLOUR), "the window over the disc")
        self.compositor.screenshot("bottom-layer")
        self.assertEqual(self.click_reaches(centre, disc), "native")
        disc.send("layer top")
        self.shows(centre, orange, "the disc above the window again")
        self.assertEqual(self.click_reaches(centre, disc), "overlay")

    def test_a_panel_exclusive_zone_shrinks_the_overlay_and_its_end_gives_it_back(self):
        disc = self.start_overlay()
        full = [str(SCREEN[0]), str(SCREEN[1]), "1"]
        self.assertEqual(disc.events("configure")[-1], full)
        panel = self.start_panel()
        smaller = [str(SCREEN[0]), str(SCREEN[1] - self.PANEL), "1"]
        wait_until(lambda: disc.events("configure")[-1] == smaller, 5, "the configure above the panel")
        shot = self.compositor.screenshot("panel")
        self.assertTrue(near(shot.pixel(SCREEN[0] // 2, SCREEN[1] - self.PANEL // 2), (80, 80, 80)),
                        shot.pixel(SCREEN[0] // 2, SCREEN[1] - self.PANEL // 2))
        panel.close()
        wait_until(lambda: disc.events("configure")[-1] == full, 5, "the configure without the panel")


class ScaledSway(Sway):
    scale = 2


class ScaledLayerShellTests(unittest.TestCase):
    """The overlay on an output at scale 2 (sway): logical size and positions, device-pixel buffers."""

    @classmethod
    def setUpClass(cls):
        start_session(cls, ScaledSway)

    def test_a_scaled_output_gives_logical_sizes_and_crisp_device_pixels(self):
        log = os.path.join(self.compositor.dir, "scaled.events")
        disc = LayerClient(self.compositor, "scaled", ["--log", log, "--disc", "200,150,40", "--layer", "top"])
        disc.log = log
        self.addCleanup(disc.close)
        wait_until(lambda: disc.events("frame"), 10, "the first frame")
        half = [str(SCREEN[0] // 2), str(SCREEN[1] // 2), "2"]
        self.assertEqual(disc.events("configure")[-1], half)
        # One buffer pixel per device pixel: the whole output drawn once.
        self.assertEqual(int(disc.events("frame")[0][2]), SCREEN[0] * SCREEN[1])
        # In device pixels the disc is twice as large, around twice its logical centre; its edge is
        # sharp (drawn at device resolution, not scaled up from a logical buffer).
        wait_until(lambda: orange(self.compositor.screenshot("scaled").pixel(400 - 70, 300)), 5, "the disc shown")
        shot = self.compositor.screenshot("scaled")
        self.assertFalse(orange(shot.pixel(400 - 90, 300)), shot.pixel(400 - 90, 300))
        self.assertGreater(shot.count(box_around((400, 300), 56), orange), 3 * 56 * 56)
        # Pointer positions arrive in logical pixels.
        self.input.move(200, 150)
        self.input.click()
        wait_until(lambda: disc.events("press"), 5, "the press on the disc")
        self.assertEqual(disc.events("press")[-1], ["200", "150", "1"])


class SwayXWaylandTests(XWaylandCases, unittest.TestCase):
    compositor_class = Sway


class KWinXWaylandTests(XWaylandCases, unittest.TestCase):
    compositor_class = KWin


class SwayLayerShellTests(LayerShellCases, unittest.TestCase):
    compositor_class = Sway


class KWinLayerShellTests(LayerShellCases, unittest.TestCase):
    compositor_class = KWin


def private_system(user):
    """As root, before dropping to `user`: a mount namespace of this process's own (its children
    and the script re-run as the user inherit it) in which /run/systemd and /run/dbus are empty,
    the latter the user's, so that GNOME Shell finds no half-present systemd and a system bus
    can be started there without root. Says so in the environment; False where it cannot be
    made (the GNOME Shell tests are then skipped)."""
    import ctypes
    libc = ctypes.CDLL(None, use_errno=True)
    CLONE_NEWNS = 0x00020000
    if libc.unshare(CLONE_NEWNS) != 0:
        return False
    steps = [["mount", "--make-rprivate", "/"]]
    if os.path.isdir("/run/systemd"):
        steps.append(["mount", "-t", "tmpfs", "-o", "mode=0755", "tmpfs", "/run/systemd"])
    os.makedirs("/run/dbus", exist_ok=True)
    steps.append(["mount", "-t", "tmpfs", "-o", f"mode=0755,uid={user.pw_uid},gid={user.pw_gid}", "tmpfs",
                  "/run/dbus"])
    for step in steps:
        if subprocess.run(step, capture_output=True).returncode != 0:
            return False
    os.environ[PRIVATE_SYSTEM] = "1"
    return True


def drop_root(argv):
    """Re-runs this script as the unprivileged test user (sway refuses root); never returns. Where
    that user cannot reach the checkout, the scripts and programs run from a readable copy."""
    try:
        user = pwd.getpwnam(USER)
    except KeyError:
        subprocess.run(["useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent",
                        "--shell", "/usr/sbin/nologin", USER], check=True)
        user = pwd.getpwnam(USER)
    if WANTS_PRIVATE_SYSTEM:
        private_system(user)
    # XWayland wants the shared X socket folder root's and sticky; the first X server of the
    # machine may be one started by that user, which would make it theirs.
    x11 = "/tmp/.X11-unix"
    os.makedirs(x11, exist_ok=True)
    os.chown(x11, 0, 0)
    os.chmod(x11, 0o1777)
    os.makedirs(ARGS.artifacts, exist_ok=True)
    for root, dirs, files in os.walk(ARGS.artifacts):
        for name in [root] + [os.path.join(root, n) for n in dirs + files]:
            os.chown(name, user.pw_uid, user.pw_gid)
    setpriv = ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}", "--clear-groups"]
    python = sys.executable
    if subprocess.run([*setpriv, python, "-c", ""], capture_output=True).returncode != 0:
        python = "/usr/bin/python3"  # an interpreter under root's home (pyenv) is not theirs to run
    env = dict(os.environ, HOME="/nonexistent", USER=USER, LOGNAME=USER)
    env.pop("XDG_RUNTIME_DIR", None)
    script = os.path.abspath(sys.modules["__main__"].__file__)
    programs = (ARGS.swishy, ARGS.click_target, ARGS.input, ARGS.layer_disc)
    if all(subprocess.run([*setpriv, "test", "-x", p]).returncode == 0 for p in programs) and \
            subprocess.run([*setpriv, "test", "-r", script]).returncode == 0:
        os.execvpe("setpriv", [*setpriv, python, script, *argv], env)
    # The checkout is out of that user's reach (a private folder): run a copy of the scripts and
    # programs from a folder it can read, and bring the artifacts back.
    stage = tempfile.mkdtemp(prefix="swishy-wayland-")
    try:
        os.chmod(stage, 0o755)
        root = os.path.dirname(os.path.dirname(HERE))
        scripts = [os.path.join(HERE, n) for n in os.listdir(HERE) if n.endswith(".py")]
        scripts += [os.path.join(root, "tests", "e2e", n) for n in os.listdir(os.path.join(root, "tests", "e2e"))
                    if n.endswith(".py")]
        for source in {*scripts, script}:
            target = os.path.join(stage, os.path.relpath(source, root))
            os.makedirs(os.path.dirname(target), mode=0o755, exist_ok=True)
            shutil.copy2(source, target)
        staged = []
        for program in programs:
            folder = os.path.join(stage, "bin", str(len(staged)))
            os.makedirs(folder, mode=0o755)
            staged.append(shutil.copy2(program, folder))
            resources = os.path.join(os.path.dirname(program), "resources")
            if os.path.isdir(resources):  # the program looks for its textures beside itself
                shutil.copytree(resources, os.path.join(folder, "resources"))
        artifacts = os.path.join(stage, "artifacts")
        os.makedirs(artifacts)
        for folder, dirs, files in os.walk(stage):
            for name in [folder] + [os.path.join(folder, n) for n in dirs + files]:
                os.chmod(name, os.stat(name).st_mode | 0o444 | (0o111 if os.path.isdir(name) else 0))
        os.chown(artifacts, user.pw_uid, user.pw_gid)
        options = ["--swishy", staged[0], "--click-target", staged[1], "--input", staged[2],
                   "--layer-disc", staged[3], "--artifacts", artifacts]
        status = subprocess.run([*setpriv, python, os.path.join(stage, os.path.relpath(script, root)), *options,
                                 *REST], env=env).returncode
        shutil.copytree(artifacts, ARGS.artifacts, dirs_exist_ok=True)
        sys.exit(status)
    finally:
        shutil.rmtree(stage, ignore_errors=True)


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--swishy", required=True)
    parser.add_argument("--click-target", required=True)
    parser.add_argument("--input", required=True)
    parser.add_argument("--layer-disc", required=True)
    parser.add_argument("--artifacts", default=os.path.join(tempfile.gettempdir(), "swishy-wayland-artifacts"))
    global REST
    ARGS, rest = parser.parse_known_args()
    REST = rest
    for key in ("swishy", "click_target", "input", "layer_disc", "artifacts"):
        setattr(ARGS, key, os.path.abspath(getattr(ARGS, key)))
    if os.geteuid() == 0:
        if not shutil.which("setpriv"):
            print("skipped: running as root and setpriv is missing (sway refuses root)", file=sys.stderr)
            return SKIPPED
        drop_root(sys.argv[1:])
    harness.ARGS = ARGS  # the X11 suite's App starts ARGS.swishy
    harness.signal.signal(harness.signal.SIGTERM, harness._on_signal)
    harness.signal.signal(harness.signal.SIGINT, harness._on_signal)
    program = unittest.main(argv=[sys.argv[0], *rest], exit=False, verbosity=2)
    harness._stop_all()
    result = program.result
    # A class skipped in its set-up counts no test run, only the skip.
    if result.wasSuccessful() and result.skipped and len(result.skipped) >= result.testsRun:
        for test, reason in result.skipped:
            print(f"skipped: {reason}", file=sys.stderr)
        return SKIPPED
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
