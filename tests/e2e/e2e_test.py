#!/usr/bin/env python3
"""End-to-end tests of the real Swishy on a real X server.

Each test class starts its own desktop on a free display: Xvfb (-noreset), openbox, a
compositor (picom with the xrender backend, or xcompmgr) and, where the class asks for it,
tint2 as the tray host, all with a throwaway $HOME, $XDG_CONFIG_HOME and $XDG_RUNTIME_DIR and
without a session bus. It starts the built program, drives it with xdotool, checks it with
xprop, xwininfo and screenshots (ImageMagick's import), and stops everything it started, also
when a test fails or the run is interrupted.

The program is asked about its state through its test control socket (SWISHY_TEST_CONTROL),
which it only opens when that variable is set: menu titles and check marks, the ball's place,
the score. Everything a user does (clicks, drags, menu choices) goes through the X server.

    e2e_test.py --swishy PATH --click-target PATH [--artifacts DIR] [unittest args...]

Exits 77 (skipped) when a tool it needs is missing.
"""

import argparse
import atexit
import ctypes
import json
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

SKIPPED = 77
ARGS = None
SCREEN = (1920, 1080)
PANEL_HEIGHT = 32
TARGET_COLOUR = (230, 230, 210)   # the normal test window
DESKTOP_COLOUR = (40, 90, 140)    # the stand-in desktop window

_live_processes = []  # everything started, stopped at exit whatever happens


def _stop_process(proc, grace=3.0):
    if proc.poll() is not None:
        return
    try:
        os.killpg(proc.pid, signal.SIGTERM)
    except (ProcessLookupError, PermissionError):
        proc.terminate()
    try:
        proc.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            proc.kill()
        proc.wait(timeout=grace)


def _stop_all():
    while _live_processes:
        _stop_process(_live_processes.pop())


atexit.register(_stop_all)


def _on_signal(signum, _frame):
    _stop_all()
    sys.exit(128 + signum)


def spawn(argv, env, log=None, **kwargs):
    """Starts a process in its own process group (so its children stop with it)."""
    out = open(log, "ab") if log else subprocess.DEVNULL
    proc = subprocess.Popen(argv, env=env, stdout=out, stderr=out if log else subprocess.DEVNULL,
                            stdin=subprocess.DEVNULL, start_new_session=True, **kwargs)
    if log:
        out.close()
    _live_processes.append(proc)
    return proc


def wait_until(predicate, timeout=5.0, what="condition", interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:.1f} s waiting for {what}")
        time.sleep(interval)


def wait_hanging(app, target, tolerance):
    """Waits until the held ball hangs still under the pointer at `target` (the program's points),
    within `tolerance` (x, y) of it and moving less than half a point in a tenth of a second."""
    def hanging():
        first = app.point("ball")
        time.sleep(0.1)
        second = app.point("ball")
        return (abs(second[0] - target[0]) < tolerance[0] and abs(second[1] - target[1]) < tolerance[1]
                and abs(second[0] - first[0]) + abs(second[1] - first[1]) < 0.5)
    wait_until(hanging, 15, "the ball to hang still above the rim")


class Xlib:
    """The one thing the command-line tools cannot tell: who owns a selection."""

    lib = None

    @classmethod
    def selection_owner(cls, display, name):
        if cls.lib is None:
            cls.lib = ctypes.cdll.LoadLibrary("libX11.so.6")
            cls.lib.XOpenDisplay.restype = ctypes.c_void_p
            cls.lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
            cls.lib.XInternAtom.restype = ctypes.c_ulong
            cls.lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
            cls.lib.XGetSelectionOwner.restype = ctypes.c_ulong
            cls.lib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
            cls.lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        d = cls.lib.XOpenDisplay(display.encode())
        if not d:
            return 0
        try:
            return cls.lib.XGetSelectionOwner(d, cls.lib.XInternAtom(d, name.encode(), 0))
        finally:
            cls.lib.XCloseDisplay(d)


class Image:
    """A screenshot as raw RGB (read from ImageMagick's PPM output)."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        fields, pos = [], 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos) + 1
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        assert fields[0] == b"P6" and fields[3] == b"255", fields
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = data[pos + 1:]

    def pixel(self, x, y):
        i = 3 * (int(y) * self.width + int(x))
        return tuple(self.pixels[i:i + 3])

    def count(self, rect, predicate):
        x0, y0, w, h = (int(v) for v in rect)
        n = 0
        for y in range(max(0, y0), min(self.height, y0 + h)):
            for x in range(max(0, x0), min(self.width, x0 + w)):
                if predicate(self.pixel(x, y)):
                    n += 1
        return n

    def differing(self, other, rect):
        """Pixels of `rect` whose colour differs in the other screenshot."""
        x0, y0, w, h = (int(v) for v in rect)
        n = 0
        for y in range(max(0, y0), min(self.height, y0 + h)):
            for x in range(max(0, x0), min(self.width, x0 + w)):
                n += self.pixel(x, y) != other.pixel(x, y)
        return n


def near(colour, expected, tolerance=12):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


def orange(colour):
    r, g, b = colour
    return r > 150 and 50 < g < 170 and b < 110 and r - b > 90


def box_around(point, radius):
    return (point[0] - radius, point[1] - radius, 2 * radius, 2 * radius)


class Session:
    """A desktop of its own: Xvfb, openbox, a compositor and optionally tint2."""

    def __init__(self, name, tray=True, strut=True, compositor=True, screen=SCREEN, monitors=(), panel="100%"):
        self.name, self.tray, self.strut, self.compositor = name, tray, strut, compositor
        # The X screen's size; RandR monitors made on it before anything starts (name, geometry,
        # output or "none"), the first primary; the panel's width (tint2's panel_size).
        self.screen, self.monitors, self.panel = screen, monitors, panel
        self.tray_proc = None
        self.dir = tempfile.mkdtemp(prefix=f"swishy-e2e-{name}-")
        self.display = None
        self.env = None
        self.procs = []
        self.counter = 0

    def log(self, what):
        return os.path.join(self.dir, f"{what}.log")

    def start(self):
        read_fd, write_fd = os.pipe()
        xvfb = spawn(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{self.screen[0]}x{self.screen[1]}x24",
                      "-noreset", "-nolisten", "tcp"], os.environ.copy(), self.log("xvfb"), pass_fds=[write_fd])
        os.close(write_fd)
        self.procs.append(xvfb)
        # The display number, then a line feed: read both before closing, or Xvfb fails on it.
        data = b""
        deadline = time.monotonic() + 15
        while not data.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_fd], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(read_fd, 64) if ready else b""
            if not chunk:
                break
            data += chunk
        os.close(read_fd)
        number = data.decode().strip()
        if not number:
            raise RuntimeError("Xvfb did not start: " + open(self.log("xvfb")).read())
        self.display = ":" + number

        home = os.path.join(self.dir, "home")
        runtime = os.path.join(self.dir, "runtime")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        env = {k: v for k, v in os.environ.items()
               if k not in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY", "SESSION_MANAGER",
                            "SWISHY_TEST_CONTROL", "SWISHY_SNAPSHOT", "XDG_CONFIG_HOME", "XDG_DATA_HOME")}
        env.update(DISPLAY=self.display, HOME=home, XDG_RUNTIME_DIR=runtime,
                   DBUS_SESSION_BUS_ADDRESS="disabled:", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        self.env = env
        for name, geometry, output in self.monitors:
            self.set_monitor(name, geometry, output)
        if self.monitors:
            self.run(["xrandr", "--output", "screen", "--primary"], check=True)

        self.procs.append(spawn(["openbox"], env, self.log("openbox")))
        wait_until(lambda: "window id" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]),
                   10, "openbox")
        if self.compositor:
            if shutil.which("picom"):
                self.procs.append(spawn(["picom", "--backend", "xrender"], env, self.log("compositor")))
            else:
                self.procs.append(spawn(["xcompmgr"], env, self.log("compositor")))
            wait_until(lambda: Xlib.selection_owner(self.display, "_NET_WM_CM_S0"), 10, "the compositor")
        if self.tray:
            self.start_tray()

    def start_tray(self):
        rc = os.path.join(self.dir, "tint2rc")
        with open(rc, "w") as f:
            # A panel narrower than the screen sits at its left end: on the first monitor.
            position = "bottom center horizontal" if self.panel == "100%" else "bottom left horizontal"
            f.write("panel_items = S\n"
                    f"panel_position = {position}\n"
                    f"panel_size = {self.panel} {PANEL_HEIGHT}\n"
                    "panel_background_id = 0\n"
                    "wm_menu = 0\n"
                    f"strut_policy = {'follow_size' if self.strut else 'none'}\n"
                    "systray_padding = 4 4 4\n"
                    "systray_icon_size = 24\n")
        self.tray_proc = spawn(["tint2", "-c", rc], self.env, self.log("tint2"))
        self.procs.append(self.tray_proc)
        wait_until(lambda: Xlib.selection_owner(self.display, "_NET_SYSTEM_TRAY_S0"), 10, "the tray")
        expected = self.screen[1] - (PANEL_HEIGHT if self.strut else 0)
        wait_until(lambda: self.workarea()[3] == expected, 10, "the panel's work area")

    def stop_tray(self):
        _stop_process(self.tray_proc)
        self.procs.remove(self.tray_proc)
        self.tray_proc = None
        wait_until(lambda: self.workarea()[3] == self.screen[1], 10, "the work area without the panel")

    def stop(self):
        for proc in reversed(self.procs):
            _stop_process(proc)
            if proc in _live_processes:
                _live_processes.remove(proc)
        self.procs.clear()
        if os.environ.get("SWISHY_E2E_KEEP"):
            print(f"kept {self.dir}", file=sys.stderr)
        else:
            shutil.rmtree(self.dir, ignore_errors=True)

    def set_monitor(self, name, geometry, output="none"):
        """A RandR monitor: geometry as (x, y, width, height), 23-inch at 1920 pixels wide."""
        x, y, w, h = geometry
        self.run(["xrandr", "--setmonitor", name, f"{w}/{w * 508 // 1920}x{h}/{h * 286 // 1080}+{x}+{y}", output],
                 check=True)

    def run(self, argv, check=False):
        result = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=30)
        if check and result.returncode != 0:
            raise AssertionError(f"{argv} failed: {result.stderr}")
        return result.stdout

    def xdotool(self, *args):
        return self.run(["xdotool", *[str(a) for a in args]], check=True)

    def workarea(self):
        out = self.run(["xprop", "-root", "_NET_WORKAREA"])
        try:
            return [int(v) for v in out.split("=")[1].split(",")[:4]]
        except (IndexError, ValueError):
            return [0, 0, 0, 0]

    def prop(self, window, name):
        out = self.run(["xprop", "-id", str(window), name])
        return out.split("=", 1)[1].strip() if "=" in out else ""

    def stacking(self):
        """Managed windows, bottom to top."""
        out = self.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"])
        return [int(w, 16) for w in out.split("#", 1)[1].replace(" ", "").split(",")] if "#" in out else []

    def wininfo(self, window):
        info = {}
        for line in self.run(["xwininfo", "-id", str(window)]).splitlines():
            if ":" in line:
                key, value = line.split(":", 1)
                info[key.strip()] = value.strip()
        return info

    def screenshot(self, name):
        os.makedirs(ARGS.artifacts, exist_ok=True)
        ppm = os.path.join(self.dir, name + ".ppm")
        self.run(["import", "-window", "root", "-depth", "8", "ppm:" + ppm], check=True)
        self.run(["import", "-window", "root", os.path.join(ARGS.artifacts, f"{self.name}-{name}.png")])
        return Image(ppm)

    def click_target(self, name, geometry, desktop=False):
        """A window that logs the presses it gets; returns (process, log path, window id)."""
        log = os.path.join(self.dir, f"{name}.presses")
        open(log, "w").close()
        argv = [ARGS.click_target, "--log", log, "--caption", name, "--at", ",".join(map(str, geometry))]
        if desktop:
            argv.append("--desktop")
        proc = spawn(argv, self.env, self.log(name))
        self.procs.append(proc)
        window = wait_until(lambda: self.run(["xdotool", "search", "--name", f"^{name}$"]).split(),
                            10, f"the window {name}")
        wid = int(window[0])
        def placed():
            info = self.wininfo(wid)
            return info.get("Map State") == "IsViewable" and [
                int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]),
                int(info["Width"]), int(info["Height"])] == list(geometry)
        wait_until(placed, 10, f"{name} mapped at {geometry}")
        return proc, log, wid

    def app(self, **kwargs):
        self.counter += 1
        return App(self, self.counter, **kwargs)

    def settings_file(self):
        return os.path.join(self.env["HOME"], ".config", "swishy", "settings.json")

    def write_settings(self, values):
        os.makedirs(os.path.dirname(self.settings_file()), exist_ok=True)
        with open(self.settings_file(), "w") as f:
            json.dump(values, f)

    def read_settings(self):
        with open(self.settings_file()) as f:
            return json.load(f)


class App:
    """The real program, with its test control socket."""

    def __init__(self, session, number, env=None, wrapper=()):
        self.session = session
        self.socket = os.path.join(session.dir, f"control-{number}.sock")
        self.err = os.path.join(session.dir, f"swishy-{number}.stderr")
        env_all = dict(session.env, SWISHY_TEST_CONTROL=self.socket, **(env or {}))
        out = open(self.err, "wb")
        self.proc = subprocess.Popen([*wrapper, ARGS.swishy], env=env_all, stdout=out, stderr=out,
                                     stdin=subprocess.DEVNULL, start_new_session=True)
        out.close()
        _live_processes.append(self.proc)
        wait_until(lambda: self.proc.poll() is not None or self._mapped(), 20, "Swishy's window")
        if self.proc.poll() is not None:
            raise AssertionError(f"Swishy ended early ({self.proc.returncode}): {self.stderr()}")
        self.window = int(self.state()["windowId"])

    def _mapped(self):
        try:
            return self.state().get("mapped") == "1"
        except OSError:
            return False

    def control(self, command):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(5)
            s.connect(self.socket)
            s.sendall(command.encode() + b"\n")
            chunks = []
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                chunks.append(chunk)
        return b"".join(chunks).decode()

    def state(self):
        return dict(line.split("=", 1) for line in self.control("state").splitlines() if "=" in line)

    def point(self, key):
        x, y = self.state()[key].split(",")[:2]
        return float(x), float(y)

    def rect(self, key):
        return [float(v) for v in self.state()[key].split(",")]

    def menu(self, submenu=None):
        """The menu's items; with `submenu`, that submenu's (titled "SUBMENU/ITEM")."""
        items = []
        for line in self.control("menu" if submenu is None else f"menu {submenu}").splitlines():
            parts = line.split("\t")
            if parts[0] != "item":
                continue
            rect = None if parts[7] == "-" else [int(v) for v in parts[7].split(",")]
            items.append(dict(title=parts[2], enabled=parts[3] == "1", checkable=parts[4] == "1",
                              checked=parts[5] == "1", key=parts[6], rect=rect))
        return items

    def checked_titles(self):
        return [i["title"] for i in self.menu() if i["checked"]]

    def trigger(self, title):
        answer = self.control("trigger " + title)
        if answer != "ok\n":
            raise AssertionError(f"trigger {title}: {answer}")

    def wait_rest(self, timeout=12):
        """Until the scene has paused at rest."""
        wait_until(lambda: self.state().get("paused") == "1", timeout, "the ball to rest")

    def open_menu(self):
        # The panel may lay its tray out anew (monitors changed, icon re-embedded) between the moment
        # the icon's place is read and the click: a click that opened nothing is tried again at the
        # icon's place as it is then, never while the menu is open.
        deadline = time.monotonic() + 8
        while True:
            state = self.state()
            if state.get("menuVisible") == "1":
                return
            if state.get("trayAvailable") == "1" and "tray" in state:
                x, y, w, h = (int(v) for v in state["tray"].split(","))
                self.session.xdotool("mousemove", x + w // 2, y + h // 2, "click", "3")
                try:
                    wait_until(lambda: self.state().get("menuVisible") == "1", 2, "the menu to open")
                    return
                except AssertionError:
                    pass
            else:
                time.sleep(0.1)
            if time.monotonic() > deadline:
                raise AssertionError("timed out after 8.0 s waiting for the menu to open")

    def choose(self, title):
        """Opens the tray menu and clicks the item, as a user does."""
        self.open_menu()
        self.click_item(title)

    def click_item(self, title):
        """Clicks the item of the open menu and waits for the menu to close."""
        item = next(i for i in self.menu() if i["title"] == title)
        x, y, w, h = item["rect"]
        self.session.xdotool("mousemove", x + w // 2, y + h // 2, "click", "1")
        def closed():
            try:
                return self.state().get("menuVisible") == "0"
            except OSError:  # Quit: the program is gone with its socket
                return self.proc.poll() is not None
        wait_until(closed, 5, "the menu to close")

    def stderr(self):
        with open(self.err, errors="replace") as f:
            return f.read()

    def quit_by_menu(self):
        self.choose("Quit Swishy")
        return self.wait_exit()

    def wait_exit(self, timeout=10):
        try:
            return self.proc.wait(timeout=timeout)
        finally:
            if self.proc in _live_processes:
                _live_processes.remove(self.proc)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self.proc in _live_processes:
            _live_processes.remove(self.proc)


class DesktopTest(unittest.TestCase):
    """A test class with a desktop of its own."""

    tray = True
    strut = True
    compositor = True
    screen = SCREEN
    monitors = ()
    panel = "100%"

    @classmethod
    def setUpClass(cls):
        cls.session = Session(cls.__name__, tray=cls.tray, strut=cls.strut, compositor=cls.compositor,
                              screen=cls.screen, monitors=cls.monitors, panel=cls.panel)
        cls.addClassCleanup(cls.session.stop)
        cls.session.start()

    def launch(self, first_run=False, **kwargs):
        """Swishy on this desktop, stopped when the test ends."""
        if not first_run:
            settings = {}
            if os.path.exists(self.session.settings_file()):
                settings = self.session.read_settings()
            settings["hasLaunchedBefore"] = True
            self.session.write_settings(settings)
        app = self.session.app(**kwargs)
        self.addCleanup(app.stop)
        return app

    def drag(self, start, end, steps=20, pause=0.015, release=True):
        x0, y0 = start
        x1, y1 = end
        self.session.xdotool("mousemove", int(x0), int(y0), "mousedown", "1")
        # A test that fails while holding the button must not leave it down for the next one.
        self.addCleanup(self.session.run, ["xdotool", "mouseup", "1"])
        for i in range(1, steps + 1):
            time.sleep(pause)
            self.session.xdotool("mousemove", int(x0 + (x1 - x0) * i / steps), int(y0 + (y1 - y0) * i / steps))
        if release:
            self.session.xdotool("mouseup", "1")

    def park_pointer(self, app, at=(960, 300)):
        """The pointer over empty desktop, and the window letting clicks through again."""
        self.session.xdotool("mousemove", *at)
        wait_until(lambda: app.state().get("ignoresMouseEvents") == "1", 5, "clicks to pass through")

    def assert_quiet(self, app):
        self.assertEqual(app.stderr(), "", "Swishy wrote to stderr")


class WindowTests(DesktopTest):
    """The overlay window: where it is, what it is, where it stacks."""

    def test_window_covers_the_work_area_below_normal_windows_on_every_desktop(self):
        app = self.launch()
        info = self.session.wininfo(app.window)
        self.assertEqual([int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]),
                          int(info["Width"]), int(info["Height"])], self.session.workarea())
        self.assertEqual(info["Depth"], "32")
        states = self.session.prop(app.window, "_NET_WM_STATE")
        for state in ("_NET_WM_STATE_BELOW", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"):
            self.assertIn(state, states)
        self.assertNotIn("_NET_WM_STATE_ABOVE", states)
        self.assertEqual(self.session.prop(app.window, "_NET_WM_DESKTOP"), "4294967295")

        # A normal window over the resting ball hides it.
        app.wait_rest()
        ball = app.point("ball")
        target, _, target_window = self.session.click_target(
            "normal", (int(ball[0]) - 150, int(ball[1]) - 80, 300, 100))
        self.addCleanup(_stop_process, target)
        stack = self.session.stacking()
        self.assertLess(stack.index(app.window), stack.index(target_window))
        shot = self.session.screenshot("below-normal-window")
        self.assertTrue(near(shot.pixel(*ball), TARGET_COLOUR), shot.pixel(*ball))

        # On another workspace the normal window is gone and the overlay is still there.
        self.session.xdotool("set_desktop", 1)
        try:
            wait_until(lambda: self.session.wininfo(target_window)["Map State"] != "IsViewable", 5,
                       "the normal window to leave")
            self.assertEqual(self.session.wininfo(app.window)["Map State"], "IsViewable")
            shot = self.session.screenshot("other-desktop")
            self.assertGreater(shot.count(box_around(ball, 20), orange), 100)
        finally:
            self.session.xdotool("set_desktop", 0)

        # Clicking the ball never makes the overlay the active window.
        _stop_process(target)
        self.session.xdotool("mousemove", int(ball[0]), int(ball[1]), "click", "1")
        time.sleep(0.2)
        self.assertNotIn(hex(app.window), self.session.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"]))
        self.assertEqual(app.quit_by_menu(), 0)
        self.assert_quiet(app)

    def test_always_on_top_moves_the_overlay_above_a_normal_window_and_back(self):
        app = self.launch()
        app.wait_rest()
        ball = app.point("ball")
        target, _, target_window = self.session.click_target(
            "cover", (int(ball[0]) - 150, int(ball[1]) - 80, 300, 100))
        self.addCleanup(_stop_process, target)

        app.choose("Always on Top")
        wait_until(lambda: "_NET_WM_STATE_ABOVE" in self.session.prop(app.window, "_NET_WM_STATE"), 5, "ABOVE")
        self.assertNotIn("_NET_WM_STATE_BELOW", self.session.prop(app.window, "_NET_WM_STATE"))
        self.assertIn("Always on Top", app.checked_titles())
        wait_until(lambda: self.session.stacking().index(app.window) > self.session.stacking().index(target_window),
                   5, "the overlay above the window")
        app.wait_rest()
        shot = self.session.screenshot("always-on-top")
        self.assertGreater(shot.count(box_around(app.point("ball"), 20), orange), 100)

        app.choose("Always on Top")
        wait_until(lambda: "_NET_WM_STATE_BELOW" in self.session.prop(app.window, "_NET_WM_STATE"), 5, "BELOW")
        self.assertNotIn("_NET_WM_STATE_ABOVE", self.session.prop(app.window, "_NET_WM_STATE"))
        self.assertNotIn("Always on Top", app.checked_titles())
        wait_until(lambda: self.session.stacking().index(app.window) < self.session.stacking().index(target_window),
                   5, "the overlay below the window")
        app.wait_rest()
        shot = self.session.screenshot("back-below")
        self.assertTrue(near(shot.pixel(*app.point("ball")), TARGET_COLOUR))
        self.assertEqual(app.quit_by_menu(), 0)
        self.assert_quiet(app)


    def test_the_window_refits_when_the_work_area_changes(self):
        app = self.launch()
        frame = lambda: [int(v) for v in app.state()["window"].split(",")]
        self.assertEqual(frame(), [0, 0, SCREEN[0], SCREEN[1] - PANEL_HEIGHT])
        self.session.stop_tray()
        wait_until(lambda: frame() == [0, 0, SCREEN[0], SCREEN[1] - 1], 5, "the refit to the whole screen")
        info = self.session.wininfo(app.window)
        self.assertEqual((info["Width"], info["Height"]), (str(SCREEN[0]), str(SCREEN[1] - 1)))
        self.session.start_tray()
        wait_until(lambda: frame() == [0, 0, SCREEN[0], SCREEN[1] - PANEL_HEIGHT], 5, "the refit above the panel")
        app.wait_rest()
        self.assertLessEqual(app.point("ball")[1], SCREEN[1] - PANEL_HEIGHT - 20)  # on the new floor
        self.assertEqual(app.quit_by_menu(), 0)


class NoPanelTests(DesktopTest):
    """No panel, no tray: the work area is the whole screen."""

    tray = False

    def test_full_screen_work_area_gives_a_window_one_pixel_shorter_that_stays_below(self):
        app = self.launch()
        info = self.session.wininfo(app.window)
        self.assertEqual([int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]),
                          int(info["Width"]), int(info["Height"])], [0, 0, SCREEN[0], SCREEN[1] - 1])
        app.wait_rest()
        ball = app.point("ball")
        target, _, target_window = self.session.click_target(
            "normal", (int(ball[0]) - 150, int(ball[1]) - 80, 300, 100))
        self.addCleanup(_stop_process, target)
        # Click elsewhere so that no client has the focus, the case where a window the size of
        # the monitor would be lifted above everything.
        self.session.xdotool("mousemove", 1500, 200, "click", "1")
        time.sleep(0.3)
        stack = self.session.stacking()
        self.assertLess(stack.index(app.window), stack.index(target_window))
        shot = self.session.screenshot("full-screen-below")
        self.assertTrue(near(shot.pixel(*ball), TARGET_COLOUR), shot.pixel(*ball))

    def test_without_a_tray_host_it_runs_on_and_says_so_once(self):
        app = self.launch()
        self.assertEqual(app.state()["trayAvailable"], "0")
        app.proc.send_signal(signal.SIGINT)
        self.assertEqual(app.wait_exit(), 0)
        lines = app.stderr().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("menu is unavailable", lines[0])


class NoCompositorTests(DesktopTest):
    """Without a compositing manager the program says so, once."""

    compositor = False

    def test_without_a_compositor_it_says_so_once(self):
        app = self.launch()
        app.proc.send_signal(signal.SIGTERM)
        self.assertEqual(app.wait_exit(), 0)
        lines = [line for line in app.stderr().splitlines() if "compositing manager" in line]
        self.assertEqual(len(lines), 1, app.stderr())


class NoDisplayTests(unittest.TestCase):
    """Without an X display the program says so in one line and ends with status 1."""

    def run_without_display(self, **env):
        base = {k: v for k, v in os.environ.items()
                if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "SWISHY_TEST_CONTROL")}
        base.update(DBUS_SESSION_BUS_ADDRESS="disabled:", **env)
        return subprocess.run([ARGS.swishy], env=base, capture_output=True, text=True, timeout=30)

    def test_no_display_one_line_pointing_at_replay_and_status_1(self):
        for env, says in (({}, "DISPLAY is not set"),
                          ({"WAYLAND_DISPLAY": "wayland-0"}, "XWayland"),
                          ({"DISPLAY": ":4242"}, "cannot open the X11 display ':4242'")):
            with self.subTest(env=env):
                result = self.run_without_display(**env)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, "")
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertIn(says, lines[0])
                self.assertIn("--replay", lines[0])


class DesktopWindowTest(DesktopTest):
    """A desktop of its own with a stand-in desktop window under everything, which logs the
    presses that reach it."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.desktop, cls.desktop_log, _ = cls.session.click_target("desktop", (0, 0, *SCREEN), desktop=True)

    def presses(self, log=None):
        """The presses logged by the desktop window (or the click target with that log)."""
        with open(log or self.desktop_log) as f:
            return [line.split() for line in f if line.startswith("press")]


class ClickTests(DesktopWindowTest):
    """Clicks through the overlay, grabbing, dragging, flinging and scoring."""

    def test_a_click_on_empty_desktop_reaches_the_window_beneath(self):
        app = self.launch()
        app.wait_rest()
        self.park_pointer(app, (960, 300))
        self.session.xdotool("click", "1")
        wait_until(lambda: self.presses(), 5, "the desktop to get the click")
        self.assertEqual(self.presses()[-1][:3], ["press", "960", "300"])
        self.assertEqual(app.state()["dragging"], "none")

        # Floating above a normal window, the overlay still lets the click through to it.
        _, log, _ = self.session.click_target("normal", (1100, 150, 400, 300))
        app.choose("Always on Top")
        self.park_pointer(app, (1300, 300))
        self.session.xdotool("click", "1")
        wait_until(lambda: self.presses(log), 5, "the normal window to get the click")
        self.assertEqual(self.presses(log)[-1][:3], ["press", "200", "150"])
        app.choose("Always on Top")
        self.assert_quiet(app)

    def test_a_click_on_the_ball_grabs_it_also_right_as_the_pointer_arrives(self):
        app = self.launch()
        for attempt in range(5):
            app.wait_rest()
            self.park_pointer(app)
            before = len(self.presses())
            x, y = app.point("ball")
            # Arrival and press in one go: no tick of the tracker comes between them.
            self.session.xdotool("mousemove", int(x), int(y), "mousedown", "1")
            wait_until(lambda: app.state()["dragging"] == "ball", 2, f"the grab (attempt {attempt + 1})")
            self.session.xdotool("mouseup", "1")
            self.assertEqual(len(self.presses()), before, "the click went through to the desktop")
        self.assertNotIn(hex(app.window), self.session.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"]))
        self.assert_quiet(app)

    def test_dragging_and_flinging_the_ball_moves_it(self):
        app = self.launch()
        app.wait_rest()
        self.park_pointer(app)
        before = self.session.screenshot("before-fling")
        start = app.point("ball")
        # Pull it up and to the right, then let go while moving: a throw that stays on screen.
        self.drag(start, (start[0] + 400, start[1] - 300), steps=25, pause=0.02, release=False)
        self.session.xdotool("mousemove", int(start[0] + 460), int(start[1] - 340), "mouseup", "1")
        # The release reaches the program through the X server; the state query may overtake it.
        wait_until(lambda: app.state()["dragging"] == "none", 2, "the release")
        app.wait_rest(20)
        end = app.point("ball")
        self.assertGreater(end[0] - start[0], 150, (start, end))
        after = self.session.screenshot("after-fling")
        self.assertGreater(after.differing(before, box_around(start, 20)), 200)
        self.assertGreater(after.differing(before, box_around(end, 20)), 200)
        self.assertGreater(after.count(box_around(end, 20), orange), 100)
        self.assert_quiet(app)

    def test_dragging_the_hoop_stores_its_new_place(self):
        app = self.launch()
        app.wait_rest()
        self.park_pointer(app)
        origin = [float(v) for v in app.state()["hoopOrigin"].split(",")]
        x, y, w, h = app.rect("backboard")
        grab = (x + w / 2, y + h / 2)
        self.drag(grab, (grab[0] - 300, grab[1] - 150))
        wait_until(lambda: app.state()["dragging"] == "none", 2, "the release")
        moved = [float(v) for v in app.state()["hoopOrigin"].split(",")]
        self.assertAlmostEqual(moved[0], origin[0] - 300, delta=2)
        self.assertAlmostEqual(moved[1], origin[1] + 150, delta=2)  # scene y grows upwards
        stored = self.session.read_settings()
        self.assertAlmostEqual(stored["hoopOriginX"], moved[0], delta=0.01)
        self.assertAlmostEqual(stored["hoopOriginY"], moved[1], delta=0.01)
        self.assert_quiet(app)

    def test_space_alt_and_the_right_button_bounce_the_ball_under_the_pointer(self):
        app = self.launch()
        for press in (("keydown", "space"), ("keydown", "Alt_L"), ("mousedown", "3")):
            app.wait_rest()
            self.park_pointer(app)
            rest = app.point("ball")
            # Away from the ball: nothing.
            self.session.xdotool(press[0], press[1], "sleep", "0.1", press[0].replace("down", "up"), press[1])
            time.sleep(0.3)
            self.assertEqual(app.point("ball"), rest, press)
            # Over the ball: a bounce, read from the keyboard and buttons of the whole system.
            self.session.xdotool("mousemove", int(rest[0]), int(rest[1]))
            wait_until(lambda: app.state()["ignoresMouseEvents"] == "0", 2, "the pointer over the ball")
            self.session.xdotool(press[0], press[1], "sleep", "0.1", press[0].replace("down", "up"), press[1])
            wait_until(lambda: app.point("ball")[1] < rest[1] - 40, 2, f"a bounce on {press[1]}")
        self.assert_quiet(app)

    def test_a_basket_shows_score_1_in_the_menu_and_reset_score_shows_0(self):
        app = self.launch()
        app.wait_rest()
        self.park_pointer(app)
        sx, sy, sw, _ = app.rect("sensor")
        ball = app.point("ball")
        above_rim = (sx + sw / 2, sy - 140)
        self.drag(ball, above_rim, steps=30, pause=0.02, release=False)
        # Hold still until the ball hangs under the pointer, then let go.
        wait_hanging(app, above_rim, (3, 8))
        self.session.xdotool("mouseup", "1")
        wait_until(lambda: app.state()["score"] == "1", 5, "the basket")
        self.assertEqual(app.menu()[0]["title"], "Score: 1")
        app.open_menu()
        self.session.screenshot("menu-score-1")
        self.session.xdotool("key", "Escape")
        wait_until(lambda: app.state().get("menuVisible") == "0", 5, "the menu to close")
        app.choose("Reset Score")
        self.assertEqual(app.menu()[0]["title"], "Score: 0")
        self.assertEqual(app.state()["score"], "0")
        self.assert_quiet(app)


class MenuTests(DesktopTest):
    """The tray icon and its menu, clicked as a user does."""

    def test_tray_icon_opens_the_menu_whose_items_change_scene_and_marks(self):
        app = self.launch()
        app.wait_rest()
        tray = [int(v) for v in app.state()["tray"].split(",")]
        self.assertGreaterEqual(tray[1], SCREEN[1] - PANEL_HEIGHT)  # in the panel
        shot = self.session.screenshot("tray")
        self.assertGreater(shot.count(tray, orange), 40, "no ball in the tray")

        closed = self.session.screenshot("menu-closed")
        app.open_menu()
        items = app.menu()
        self.assertEqual([i["title"] for i in items], [
            "Score: 0", "---", "Reset Ball", "Reset Score", "Flip Hoop", "Show Stand", "Bounce on Windows", "---",
            "Theme", "   Classic", "   Game Boy", "   Noir", "   Vaporwave", "   Blueprint", "---", "Air Resistance",
            "   Low Air Resistance", "   Medium Air Resistance", "   High Air Resistance", "---",
            "Screen", "Always on Top", "Launch at Login", "---", "Quit Swishy"])
        self.assertEqual(app.checked_titles(), ["Show Stand", "   Classic", "   Medium Air Resistance"])
        opened = self.session.screenshot("menu-open")
        first, last = items[0]["rect"], items[-1]["rect"]
        menu_rect = (first[0], first[1], first[2], last[1] + last[3] - first[1])
        self.assertGreater(opened.differing(closed, menu_rect), menu_rect[2] * menu_rect[3] // 2)
        self.session.xdotool("key", "Escape")
        wait_until(lambda: app.state().get("menuVisible") == "0", 5, "the menu to close")

        before = self.session.screenshot("before-flip")
        board = app.rect("backboard")
        app.choose("Flip Hoop")
        self.assertEqual(app.state()["flipped"], "1")
        app.wait_rest()
        after = self.session.screenshot("after-flip")
        self.assertGreater(after.differing(before, board), 500)

        app.choose("Show Stand")
        self.assertEqual(app.state()["stand"], "0")
        self.assertNotIn("Show Stand", app.checked_titles())

        app.choose("   Noir")
        self.assertEqual(app.state()["theme"], "noir")
        app.choose("   High Air Resistance")
        self.assertEqual(app.state()["air"], "high")
        self.assertEqual(app.checked_titles(), ["   Noir", "   High Air Resistance"])
        stored = self.session.read_settings()
        self.assertEqual((stored["themeID"], stored["airModeID"], stored["showStand"], stored["hoopFlipped"]),
                         ("noir", "high", False, True))

        self.assertEqual(app.quit_by_menu(), 0)
        self.assert_quiet(app)


    def test_shortcuts_with_the_menu_open_do_what_their_items_do(self):
        previous = self.session.read_settings() if os.path.exists(self.session.settings_file()) else {}
        self.addCleanup(self.session.write_settings, previous)  # the next test starts from the same settings
        app = self.launch()
        app.wait_rest()
        spawn = app.point("ball")
        self.park_pointer(app)
        shown = {i["title"]: i["key"] for i in app.menu()}
        self.assertTrue(all(shown[t] for t in ("Reset Ball", "Flip Hoop", "Show Stand", "Quit Swishy")), shown)

        def open_menu():
            # A click on the tray right after the menu closed can still go to the closing menu:
            # clicked again until the menu shows.
            x, y, w, h = (int(v) for v in app.state()["tray"].split(","))
            def shown():
                if app.state().get("menuVisible") == "1":
                    return True
                self.session.xdotool("mousemove", x + w // 2, y + h // 2, "click", "3")
                try:
                    wait_until(lambda: app.state().get("menuVisible") == "1", 0.5, "the menu")
                    return True
                except AssertionError:
                    return False
            wait_until(shown, 5, "the menu to open")

        def press_with_menu_open(key):
            open_menu()
            self.session.xdotool("key", key)
            def closed():
                try:
                    return app.state().get("menuVisible") == "0"
                except OSError:  # Quit: the program is gone with its socket
                    return app.proc.poll() is not None
            wait_until(closed, 5, f"{key} to close the menu")

        press_with_menu_open("ctrl+f")
        self.assertEqual(app.state()["flipped"], "1")
        press_with_menu_open("ctrl+s")
        self.assertEqual(app.state()["stand"], "0")
        self.assertNotIn("Show Stand", app.checked_titles())

        # Flung away, the ball comes back to where it started.
        ball = app.point("ball")
        self.drag(ball, (ball[0] + 500, ball[1] - 300), steps=10)
        self.park_pointer(app)
        wait_until(lambda: abs(app.point("ball")[0] - spawn[0]) > 100, 5, "the ball to fly off")
        press_with_menu_open("ctrl+r")
        wait_until(lambda: abs(app.point("ball")[0] - spawn[0]) < 1, 5, "the ball back at its start")

        press_with_menu_open("ctrl+q")
        self.assertEqual(app.wait_exit(), 0)
        self.assert_quiet(app)

    def test_the_tray_icon_follows_the_theme(self):
        app = self.launch()
        app.wait_rest()
        tray = [int(v) for v in app.state()["tray"].split(",")]

        def green(colour):  # the Game Boy palette
            r, g, b = colour
            return g > 90 and g > r + 20 and g > b + 60

        classic = self.session.screenshot("tray-classic")
        self.assertGreater(classic.count(tray, orange), 40)
        self.assertLess(classic.count(tray, green), 5)
        app.choose("   Game Boy")
        self.park_pointer(app)
        wait_until(lambda: self.session.screenshot("tray-gameboy").count(tray, green) > 40, 5,
                   "a green ball in the tray")
        self.assertLess(self.session.screenshot("tray-gameboy").count(tray, orange), 5)
        app.choose("   Classic")
        self.park_pointer(app)
        wait_until(lambda: self.session.screenshot("tray-classic-again").count(tray, orange) > 40, 5,
                   "the orange ball back in the tray")
        self.assert_quiet(app)


class BounceOnWindowsTests(DesktopTest):
    """Bounce on Windows: the tops of ordinary windows hold the ball, follow the window manager's
    moves, and the choice outlives the program."""

    def presses(self, log):
        with open(log) as f:
            return [line.split() for line in f if line.startswith("press")]

    def ledges(self, app):
        text = app.state().get("ledges", "")
        return [tuple(float(v) for v in part.split(",")) for part in text.split(";") if part]

    def frame_top(self, window):
        """The top of the window's frame: its client area less the title bar openbox put on it."""
        info = self.session.wininfo(window)
        left, right, top, bottom = (int(v) for v in self.session.prop(window, "_NET_FRAME_EXTENTS").split(","))
        x, y, w = int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]), int(info["Width"])
        return x - left, x + w + right, y - top, top

    def title_drag(self, window, by):
        """Moves the window by dragging its title bar, as a user does: openbox's own move."""
        left, right, top, bar = self.frame_top(window)
        grip = (right - 60, top + bar // 2)
        self.drag(grip, (grip[0] + by[0], grip[1] + by[1]), steps=15, pause=0.03)
        wait_until(lambda: self.frame_top(window)[2] == top + by[1] and self.frame_top(window)[0] == left + by[0],
                   5, "the window to move")
        return self.frame_top(window)

    def test_the_ball_lands_on_a_window_follows_its_moves_and_the_choice_survives_a_restart(self):
        app = self.launch()
        app.wait_rest()
        app.choose("Bounce on Windows")
        wait_until(lambda: app.state().get("bounceOnWindows") == "1", 5, "the option on")
        self.assertTrue(next(i for i in app.menu() if i["title"] == "Bounce on Windows")["checked"])
        self.assertEqual(self.ledges(app), [], "no window yet")

        target, log, window = self.session.click_target("ledge", (760, 520, 400, 300))
        self.addCleanup(_stop_process, target)
        left, right, top, _ = self.frame_top(window)
        self.assertLess(top, 520, "the title bar is part of the frame")
        wait_until(lambda: self.ledges(app) == [(left, right, top)], 5, "the window's top as a ledge")

        # Carried above the window, held still and let go, the ball comes to rest on its title bar.
        ball = app.point("ball")
        self.drag(ball, (960, top - 300), release=False)
        wait_hanging(app, (960, top - 300), (40, 40))
        self.session.xdotool("mouseup", "1")
        app.wait_rest(timeout=15)
        ball = app.point("ball")
        self.assertAlmostEqual(ball[1], top - 26, delta=3)
        self.assertTrue(left < ball[0] < right, ball)
        self.park_pointer(app, (1500, 200))
        shot = self.session.screenshot("ball-on-window")
        self.assertGreater(shot.count(box_around(ball, 18), orange), 100, "the ball drawn on the window")
        self.assertTrue(near(shot.pixel(ball[0], 560), TARGET_COLOUR), "the window below it")

        # Clicks beside the ball still reach the window.
        self.session.xdotool("mousemove", 900, 700, "click", "1")
        wait_until(lambda: self.presses(log), 5, "the window to get the click")

        # Lowered with the window manager's own move, the window takes the ball down with it.
        left, right, top, _ = self.title_drag(window, (0, 150))
        wait_until(lambda: self.ledges(app) == [(left, right, top)], 5, "the ledge to follow the window")
        app.wait_rest(timeout=15)
        self.assertAlmostEqual(app.point("ball")[1], top - 26, delta=3)
        self.session.screenshot("ball-followed-the-window")

        # Moved out from under it, the window lets it fall to the floor.
        ball = app.point("ball")
        left, right, top, _ = self.title_drag(window, (int(ball[0] - left) + 60, 0))
        self.assertGreater(left, ball[0] + 26)
        app.wait_rest(timeout=15)
        floor = self.session.workarea()[1] + self.session.workarea()[3]
        self.assertAlmostEqual(app.point("ball")[1], floor - 26, delta=3)

        # A window that moves far from the resting ball changes its ledge and wakes nothing.
        frames = app.state()["frames"]
        left, right, top, _ = self.title_drag(window, (0, -200))
        wait_until(lambda: self.ledges(app) == [(left, right, top)], 5, "the ledge to follow the window up")
        self.assertEqual((app.state()["paused"], app.state()["frames"]), ("1", frames))
        self.assert_quiet(app)

        # Saved: the next start has it on, and the window's top again.
        app.stop()
        self.assertTrue(self.session.read_settings()["bounceOnWindows"])
        again = self.launch()
        self.assertEqual(again.state()["bounceOnWindows"], "1")
        self.assertTrue(next(i for i in again.menu() if i["title"] == "Bounce on Windows")["checked"])
        wait_until(lambda: self.ledges(again) == [(left, right, top)], 5, "the ledge after the restart")

        # Another workspace has no window; back, the ledge is back; minimised, it is gone.
        self.session.xdotool("set_desktop", 1)
        try:
            wait_until(lambda: self.ledges(again) == [], 5, "no ledge on the other workspace")
        finally:
            self.session.xdotool("set_desktop", 0)
        wait_until(lambda: self.ledges(again) == [(left, right, top)], 5, "the ledge back")
        self.session.xdotool("windowminimize", window)
        wait_until(lambda: self.ledges(again) == [], 5, "no ledge for a minimised window")
        self.assert_quiet(again)


class ScaleTests(DesktopTest):
    """1920 x 1080 at QT_SCALE_FACTOR 1.5 and 2 (a 1280 x 720 or 960 x 540 point overlay): a ball
    dropped over the rim scores once and falls out of the net; in the net it can be pulled out."""

    def basket(self, scale):
        app = self.launch(env={"QT_SCALE_FACTOR": str(scale)})
        app.wait_rest()
        self.park_pointer(app)
        pixels = lambda p: (p[0] * scale, p[1] * scale)  # xdotool works in device pixels
        sx, sy, sw, _ = app.rect("sensor")
        above_rim = (sx + sw / 2, sy - 100)
        self.drag(pixels(app.point("ball")), pixels(above_rim), steps=30, pause=0.02, release=False)
        wait_hanging(app, above_rim, (4, 10))
        self.session.xdotool("mouseup", "1")
        net_bottom = app.point("netBottom")[1]
        released = time.monotonic()
        wait_until(lambda: app.point("ball")[1] - 26 > net_bottom, 2, "the ball out of the net's bottom")
        self.assertLess(time.monotonic() - released, 2)
        self.assertEqual(app.state()["score"], "1")
        self.session.screenshot(f"scale-{scale}-out-of-the-net")
        app.wait_rest()
        self.assertEqual(app.state()["score"], "1")

        # Dropped again and caught in the net (or as soon after as the test gets there), the ball
        # follows the pointer up and out.
        self.drag(pixels(app.point("ball")), pixels(above_rim), steps=30, pause=0.02, release=False)
        wait_hanging(app, above_rim, (4, 10))
        self.session.xdotool("mouseup", "1")
        wait_until(lambda: app.point("ball")[1] > sy, 2, "the ball below the rim")
        caught = app.point("ball")
        self.session.xdotool("mousemove", *[int(v) for v in pixels(caught)], "mousedown", "1")
        self.addCleanup(self.session.run, ["xdotool", "mouseup", "1"])
        wait_until(lambda: app.state()["dragging"] == "ball", 2, "the ball held")
        self.session.xdotool("mousemove", *[int(v) for v in pixels(above_rim)])
        wait_until(lambda: abs(app.point("ball")[0] - above_rim[0]) < 20 and abs(app.point("ball")[1] - above_rim[1]) < 20,
                   3, "the ball to follow the pointer out of the net")
        self.session.xdotool("mouseup", "1")
        self.assert_quiet(app)

    def test_at_scale_1_5(self):
        self.basket(1.5)

    def test_at_scale_2(self):
        self.basket(2)


class PiecesTests(DesktopWindowTest):
    """The toy as small windows of its own (the path for Wayland compositors without a layer
    shell, forced here on X11): the same pixels as the one window, clicks through everywhere
    between the pieces, the pieces taking theirs."""

    PIECES = {"SWISHY_BACKEND": "x11-pieces"}

    def pieces(self, app):
        return [[int(v) for v in r.split(",")] for r in app.state()["pieceRects"].split(";") if r]

    def test_the_pieces_show_what_the_one_window_shows(self):
        boxes = []
        shots = []
        for name, env in (("one-window", None), ("pieces", self.PIECES)):
            app = self.launch(env=env)
            app.wait_rest()
            self.park_pointer(app, (960, 200))
            state = app.state()
            x, y, w, h = (float(v) for v in state["backboard"].split(","))
            boxes.append((box_around(app.point("ball"), 40), (x - 160, y - 20, 300, 560)))
            shots.append(self.session.screenshot(name))
            if name == "pieces":
                self.assertEqual(state["surface"], "pieces")
                pieces = self.pieces(app)
                self.assertGreaterEqual(len(pieces), 3, pieces)
                for px, py, pw, ph in pieces:
                    self.assertTrue(pw < SCREEN[0] and ph < SCREEN[1], pieces)
                self.assert_quiet(app)
            app.stop()
        self.assertEqual(boxes[0], boxes[1], "the scene came to rest alike")
        for box in boxes[0]:
            self.assertGreater(shots[0].count(box, lambda c: not near(c, shots[0].pixel(5, 5))), 300, box)
            self.assertEqual(shots[1].differing(shots[0], box), 0, box)

    def test_clicks_pass_between_the_pieces_and_the_pieces_take_theirs(self):
        app = self.launch(env=self.PIECES)
        app.wait_rest()
        pieces = self.pieces(app)
        # Inside the hoop's box, beside the pole and below the net: no piece there.
        x, y, w, h = (float(v) for v in app.state()["backboard"].split(","))
        spot = (int(x - 120), int(y + 330))
        self.assertFalse(any(px <= spot[0] < px + pw and py <= spot[1] < py + ph for px, py, pw, ph in pieces),
                         (spot, pieces))
        for attempt in ("fresh", "after a drag"):
            before = len(self.presses())
            self.session.xdotool("mousemove", *spot, "click", "1")
            wait_until(lambda: len(self.presses()) > before, 5, f"the desktop to get the click ({attempt})")
            self.assertEqual(self.presses()[-1][:3], ["press", str(spot[0]), str(spot[1])])
            if attempt == "fresh":
                start = app.point("ball")
                before = len(self.presses())
                self.drag(start, (start[0] + 300, start[1] - 250), steps=15, release=False)
                wait_until(lambda: app.state()["dragging"] == "ball", 2, "the grab")
                self.session.xdotool("mouseup", "1")
                self.assertEqual(len(self.presses()), before, "a press on the ball went through")
                app.wait_rest(20)
        # The hoop's menu on a right-click of the pole, at the pointer.
        pole = max(self.pieces(app)[1:], key=lambda r: r[3])
        at = (pole[0] + pole[2] // 2, pole[1] + pole[3] // 2)
        self.session.xdotool("mousemove", *at, "click", "3")
        wait_until(lambda: app.state().get("menuVisible") == "1", 5, "the hoop's menu")
        app.click_item("Flip Hoop")
        self.assertEqual(app.state()["flipped"], "1")
        self.assert_quiet(app)


class WelcomeTests(DesktopTest):
    """The first-run welcome, and its text with and without a tray host."""

    # Its paragraphs as the control socket gives them, line feeds escaped. On X11 the Space key
    # reaches the toy.
    IN_PANEL = "Look for the \U0001F3C0 in your panel \u2014 that is where the themes, Reset Ball and Quit live."
    ON_THE_HOOP = "Right-click the hoop for the menu \u2014 that is where the themes, Reset Ball and Quit live."
    PLAY = ("Drag the hoop to move it. Click and drag the ball to fling it; hold it and tap Space to dribble."
            "\\n\\nThe ball is floating above your windows so you can find it. Turn off Always on Top in the "
            "menu to let it settle onto the desktop.")

    def first_launch(self, name):
        """Swishy with nothing stored, once its welcome is up; screenshots of the screen and of
        the welcome alone (for a look at its text) go to the artifacts."""
        if os.path.exists(self.session.settings_file()):
            os.remove(self.session.settings_file())
        app = self.launch(first_run=True)
        wait_until(lambda: app.state().get("welcome") == "1", 5, "the welcome")
        welcome = int(app.state()["welcomeWindow"])
        wait_until(lambda: self.session.wininfo(welcome).get("Map State") == "IsViewable", 5, "the welcome mapped")
        # Mapped is not yet painted: wait until two grabs of it agree.
        grab = os.path.join(self.session.dir, f"{name}.ppm")
        shots = []
        def painted():
            self.session.run(["import", "-window", str(welcome), "-depth", "8", "ppm:" + grab], check=True)
            shots.append(open(grab, "rb").read())
            return len(shots) > 1 and shots[-1] == shots[-2]
        wait_until(painted, 5, "the welcome painted", interval=0.2)
        os.makedirs(ARGS.artifacts, exist_ok=True)
        png = os.path.join(ARGS.artifacts, f"{self.session.name}-{name}-alone.png")
        self.session.run(["import", "-window", str(welcome), png], check=True)
        self.session.screenshot(name)
        # All of it on the screen.
        info = self.session.wininfo(welcome)
        x, y = int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])
        w, h = int(info["Width"]), int(info["Height"])
        self.assertTrue(0 <= x and 0 <= y and x + w <= SCREEN[0] and y + h <= SCREEN[1], (x, y, w, h))
        return app

    def test_first_launch_shows_the_welcome_floating_and_the_second_nothing(self):
        app = self.first_launch("welcome")
        self.assertEqual(app.state()["welcomeText"], self.IN_PANEL + "\\n\\n" + self.PLAY)
        self.assertEqual(app.state()["alwaysOnTop"], "1")
        self.assertIn("Always on Top", app.checked_titles())
        self.assertIn("_NET_WM_STATE_ABOVE", self.session.prop(app.window, "_NET_WM_STATE"))
        self.assertIs(self.session.read_settings()["hasLaunchedBefore"], True)
        self.assertEqual(app.quit_by_menu(), 0)
        self.assert_quiet(app)

        again = self.launch(first_run=True)
        time.sleep(1.0)  # the welcome would be up by now
        self.assertEqual(again.state()["welcome"], "0")
        self.assertNotIn("welcomeText", again.state())
        self.assertEqual(again.state()["alwaysOnTop"], "0")
        self.assertIn("_NET_WM_STATE_BELOW", self.session.prop(again.window, "_NET_WM_STATE"))
        self.assertEqual(again.quit_by_menu(), 0)

    def test_first_launch_without_a_tray_host_points_at_the_hoops_right_click(self):
        self.session.stop_tray()
        self.addCleanup(self.session.start_tray)
        app = self.first_launch("welcome-without-tray")
        self.assertEqual(app.state()["trayAvailable"], "0")
        self.assertEqual(app.state()["welcomeText"], self.ON_THE_HOOP + "\\n\\n" + self.PLAY)
        app.proc.send_signal(signal.SIGTERM)
        self.assertEqual(app.wait_exit(), 0)


class ScreenTests(DesktopTest):
    """Two RandR monitors side by side on one X screen, the left one primary with a panel at its
    bottom: the toy keeps clear of that panel, moves to the monitor chosen in its Screen menu,
    goes back to the primary while that monitor is gone and returns with it."""

    screen = (2 * SCREEN[0], SCREEN[1])
    monitors = (("LEFT", (0, 0, *SCREEN), "screen"), ("RIGHT", (SCREEN[0], 0, *SCREEN), "none"))
    panel = "50%"
    LEFT_AREA = [0, 0, SCREEN[0], SCREEN[1] - PANEL_HEIGHT]
    RIGHT_AREA = [SCREEN[0], 0, SCREEN[0], SCREEN[1] - 1]  # a whole monitor: one pixel short

    @classmethod
    def setUpClass(cls):
        if not shutil.which("xrandr"):
            raise unittest.SkipTest("xrandr is missing (x11-xserver-utils)")
        super().setUpClass()

    def frame(self, app):
        return [int(v) for v in app.state()["window"].split(",")]

    def window_geometry(self, app):
        info = self.session.wininfo(app.window)
        return [int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]),
                int(info["Width"]), int(info["Height"])]

    def wait_on(self, app, area, what):
        wait_until(lambda: self.frame(app) == area and self.window_geometry(app) == area, 5, what)

    def screen_items(self, app):
        """The Screen menu's items by output name: (title, checked)."""
        return {i["title"].split("/", 1)[1].split(" ")[0]: (i["title"], i["checked"]) for i in app.menu("Screen")}

    def choose_screen(self, app, name):
        """Opens the tray menu, hovers Screen and clicks the monitor's item, as a user does."""
        app.open_menu()
        parent = next(i for i in app.menu() if i["title"] == "Screen")
        x, y, w, h = parent["rect"]
        self.session.xdotool("mousemove", x + w // 2, y + h // 2)
        item = wait_until(lambda: next((i for i in app.menu("Screen") if i["title"].startswith(f"Screen/{name}")
                                        and i["rect"]), None), 5, "the Screen submenu")
        x, y, w, h = item["rect"]
        # Along the parent's row first, so that the submenu stays open on the way.
        self.session.xdotool("mousemove", x + 10, parent["rect"][1] + h // 2)
        self.session.xdotool("mousemove", x + w // 2, y + h // 2, "click", "1")
        wait_until(lambda: app.state().get("menuVisible") == "0", 5, "the menu to close")

    def ball_shown(self, shot, app):
        return shot.count(box_around(app.point("ball"), 20), orange) > 100

    def test_the_toy_keeps_clear_of_the_panel_follows_the_chosen_monitor_and_falls_back_to_the_primary(self):
        app = self.launch()
        # On the primary, above its panel: that monitor's work area, not the desktop-wide one.
        self.wait_on(app, self.LEFT_AREA, "the toy on the primary's work area")
        self.assertEqual(app.state()["screen"], "LEFT")
        app.wait_rest()
        ball = app.point("ball")
        self.assertLess(ball[1], SCREEN[1] - PANEL_HEIGHT - 10)
        self.assertLess(ball[0], SCREEN[0])
        items = self.screen_items(app)
        self.assertEqual(sorted(items), ["LEFT", "RIGHT"])
        self.assertEqual([items["LEFT"][1], items["RIGHT"][1]], [True, False])
        self.assertIn("1920\u00d71080", items["RIGHT"][0])  # the size hint beside the name

        # Chosen in the menu: there at once, on all of that monitor (it has no panel).
        self.choose_screen(app, "RIGHT")
        self.wait_on(app, self.RIGHT_AREA, "the toy on the right monitor")
        self.assertEqual(app.state()["screen"], "RIGHT")
        self.assertEqual([self.screen_items(app)[n][1] for n in ("LEFT", "RIGHT")], [False, True])
        self.assertEqual(self.session.read_settings()["screenName"], "RIGHT")
        self.park_pointer(app, (SCREEN[0] // 2, 300))
        app.wait_rest()
        self.assertGreater(app.point("ball")[0], SCREEN[0])
        shot = self.session.screenshot("on-the-right-monitor")
        self.assertTrue(self.ball_shown(shot, app), "no ball drawn on the right monitor")
        self.assertEqual(shot.count(box_around(ball, 20), orange), 0, "the ball is still drawn on the left")
        self.assertEqual(app.quit_by_menu(), 0)
        self.assert_quiet(app)

        # The choice outlives the program.
        app = self.launch()
        self.wait_on(app, self.RIGHT_AREA, "the toy back on the right monitor after a restart")

        # That monitor gone, the primary stands in; back, the toy goes with it.
        self.session.run(["xrandr", "--delmonitor", "RIGHT"], check=True)
        self.wait_on(app, self.LEFT_AREA, "the toy on the primary while the right monitor is gone")
        self.assertEqual(list(self.screen_items(app)), ["LEFT"])
        self.assertEqual(self.session.read_settings()["screenName"], "RIGHT")
        app.wait_rest()
        shot = self.session.screenshot("monitor-gone")
        self.assertTrue(self.ball_shown(shot, app), "no ball drawn on the primary")
        self.session.set_monitor("RIGHT", (SCREEN[0], 0, *SCREEN))
        self.wait_on(app, self.RIGHT_AREA, "the toy back on the right monitor")
        # (tint2 lays its panel out anew when the monitors change, giving the tray up for a moment:
        # the program says so, which is right, so its stderr is not checked here.)
        self.assertEqual(app.quit_by_menu(), 0)

    def test_a_work_area_list_from_the_window_manager_is_followed_as_it_changes(self):
        app = self.launch()
        self.wait_on(app, self.LEFT_AREA, "the toy on the primary's work area")
        listed = f"0,40,{SCREEN[0]},{SCREEN[1] - 80},{SCREEN[0]},0,{SCREEN[0]},{SCREEN[1]}"
        self.session.run(["xprop", "-root", "-f", "_GTK_WORKAREAS_D0", "32c", "-set", "_GTK_WORKAREAS_D0", listed],
                         check=True)
        self.wait_on(app, [0, 40, SCREEN[0], SCREEN[1] - 80], "the listed work area")
        self.session.run(["xprop", "-root", "-remove", "_GTK_WORKAREAS_D0"], check=True)
        self.wait_on(app, self.LEFT_AREA, "the struts' work area again")
        self.assertEqual(app.quit_by_menu(), 0)

    def test_the_welcome_opens_on_the_toys_monitor(self):
        for name, area in (("RIGHT", self.RIGHT_AREA), ("LEFT", self.LEFT_AREA)):
            with self.subTest(monitor=name):
                self.session.write_settings({"screenName": name})
                app = self.launch(first_run=True)
                wait_until(lambda: app.state().get("welcome") == "1", 5, "the welcome")
                welcome = int(app.state()["welcomeWindow"])
                wait_until(lambda: self.session.wininfo(welcome).get("Map State") == "IsViewable", 5,
                           "the welcome mapped")
                info = self.session.wininfo(welcome)
                x, y = int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])
                w, h = int(info["Width"]), int(info["Height"])
                self.assertTrue(area[0] <= x and x + w <= area[0] + area[2] and area[1] <= y
                                and y + h <= area[1] + area[3], ((x, y, w, h), area))
                self.session.screenshot(f"welcome-on-{name.lower()}")
                app.stop()


class LoginTests(DesktopTest):
    """Launch at Login and the XDG autostart entry."""

    def entry(self):
        return os.path.join(self.session.env["HOME"], ".config", "autostart", "swishy.desktop")

    def test_launch_at_login_writes_and_removes_the_autostart_entry(self):
        app = self.launch()
        app.choose("Launch at Login")
        self.assertTrue(os.path.exists(self.entry()))
        with open(self.entry()) as f:
            text = f.read()
        self.assertIn("Exec=" + os.path.realpath(ARGS.swishy) + "\n", text)
        self.assertIn("Launch at Login", app.checked_titles())
        app.choose("Launch at Login")
        self.assertFalse(os.path.exists(self.entry()))
        self.assertNotIn("Launch at Login", app.checked_titles())
        self.assertEqual(app.state()["beeps"], "0")
        self.assertEqual(app.quit_by_menu(), 0)
        self.assert_quiet(app)

    def test_a_read_only_autostart_folder_beeps_and_leaves_it_unchecked(self):
        folder = os.path.dirname(self.entry())
        os.makedirs(folder, exist_ok=True)
        os.chmod(folder, 0o555)
        self.addCleanup(os.chmod, folder, 0o755)
        # Root writes into read-only folders; without the override it meets them as anyone does.
        wrapper = ()
        if os.geteuid() == 0:
            wrapper = ("setpriv", "--bounding-set=-dac_override,-dac_read_search", "--")
        app = self.launch(wrapper=wrapper)
        app.choose("Launch at Login")
        self.assertEqual(app.state()["beeps"], "1")
        self.assertEqual(app.state()["loginItem"], "0")
        self.assertNotIn("Launch at Login", app.checked_titles())
        self.assertFalse(os.path.exists(self.entry()))
        self.assertEqual(app.quit_by_menu(), 0)


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--swishy", required=True)
    parser.add_argument("--click-target", required=True)
    parser.add_argument("--artifacts", default=os.path.join(tempfile.gettempdir(), "swishy-e2e-artifacts"))
    ARGS, rest = parser.parse_known_args()
    ARGS.swishy = os.path.abspath(ARGS.swishy)
    ARGS.click_target = os.path.abspath(ARGS.click_target)
    missing = [tool for tool in ("Xvfb", "openbox", "tint2", "xdotool", "xprop", "xwininfo", "import")
               if not shutil.which(tool)]
    if not shutil.which("picom") and not shutil.which("xcompmgr"):
        missing.append("picom or xcompmgr")
    if missing:
        print("skipped: missing " + ", ".join(missing), file=sys.stderr)
        return SKIPPED
    signal.signal(signal.SIGTERM, _on_signal)
    signal.signal(signal.SIGINT, _on_signal)
    program = unittest.main(argv=[sys.argv[0], *rest], exit=False, verbosity=2)
    _stop_all()
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
