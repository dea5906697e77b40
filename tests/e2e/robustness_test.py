#!/usr/bin/env python3
"""End-to-end tests of Swishy on desktops that lack something: no compositor, no tray, a
Wayland session, a second start.

Uses the harness of e2e_test.py (its desktops, the program with its test control socket,
screenshots) and its command line:

    robustness_test.py --swishy PATH --click-target PATH [--artifacts DIR] [unittest args...]
"""

import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_test as harness  # noqa: E402  (the shared harness, next to this file)
from e2e_test import DESKTOP_COLOUR, SCREEN, box_around, near, orange, wait_until  # noqa: E402

BLACK = b"\x00\x00\x00"


def black_pixels(shot):
    """Pixels of pure black: what the clear parts of an unshaped overlay show without a compositor."""
    data = shot.pixels
    if data.count(BLACK) == 0:  # no run of three zero bytes: certainly none
        return 0
    return sum(1 for i in range(0, len(data) - 2, 3) if data[i] == 0 and data[i + 1] == 0 and data[i + 2] == 0)


def desktop_pixels(shot):
    """Pixels of the stand-in desktop's colour (its runs hold the colour's bytes only where aligned)."""
    return shot.pixels.count(bytes(DESKTOP_COLOUR))


def differing_pixels(a, b):
    """Pixels whose colour differs between two screenshots of the whole screen."""
    row = 3 * a.width
    n = 0
    for start in range(0, len(a.pixels), row):
        x, y = a.pixels[start:start + row], b.pixels[start:start + row]
        if x != y:
            n += sum(1 for i in range(0, row, 3) if x[i:i + 3] != y[i:i + 3])
    return n


class RobustnessTest(harness.DesktopWindowTest):
    """A desktop of its own with the stand-in desktop window under everything."""

    def window_shape(self, app):
        """The overlay's bounding shape as xwininfo tells it: None when the window is unshaped."""
        out = self.session.run(["xwininfo", "-shape", "-id", str(app.window)])
        for line in out.splitlines():
            line = line.strip()
            if line.startswith("Window shape extents:"):
                size, _, _ = line.split(":", 1)[1].strip().partition("+")
                w, h = (int(v) for v in size.split("x"))
                return w, h
        self.assertIn("No window shape defined", out)
        return None

    def start_compositor(self):
        proc = harness.spawn(["picom", "--backend", "xrender"], self.session.env, self.session.log("compositor"))
        self.addCleanup(harness._stop_process, proc)
        wait_until(lambda: harness.Xlib.selection_owner(self.session.display, "_NET_WM_CM_S0"), 10, "the compositor")
        return proc

    def right_click_hoop(self, app):
        x, y, w, h = app.rect("backboard")
        self.session.xdotool("mousemove", int(x + w / 2), int(y + h / 2), "click", "3")
        wait_until(lambda: app.state().get("menuVisible") == "1", 5, "the menu on the hoop")

    def choose_on_hoop(self, app, title):
        """Opens the menu with a right-click on the hoop and clicks the item."""
        self.right_click_hoop(app)
        app.click_item(title)

    def fling(self, app, settle=True):
        """Throws the resting ball up and towards the middle of the screen; returns where it lay
        and where it comes to rest (or, without settling, where it has flown to)."""
        app.wait_rest()
        self.park_pointer(app)
        start = app.point("ball")
        sign = 1 if start[0] < SCREEN[0] / 2 else -1
        self.drag(start, (start[0] + sign * 300, start[1] - 300), steps=20, pause=0.02, release=False)
        self.session.xdotool("mousemove", int(start[0] + sign * 360), int(start[1] - 340), "mouseup", "1")
        wait_until(lambda: app.state()["dragging"] == "none", 5, "the release")
        if settle:
            app.wait_rest(20)
        else:
            wait_until(lambda: sign * (app.point("ball")[0] - start[0]) > 150, 5, "the ball to fly")
        end = app.point("ball")
        self.assertGreater(sign * (end[0] - start[0]), 150, (start, end))
        return start, end

    def grab_and_let_go(self, app):
        x, y = app.point("ball")
        self.session.xdotool("mousemove", int(x), int(y), "mousedown", "1")
        self.addCleanup(self.session.run, ["xdotool", "mouseup", "1"])
        wait_until(lambda: app.state()["dragging"] == "ball", 5, "the grab")
        self.session.xdotool("mouseup", "1")
        wait_until(lambda: app.state()["dragging"] == "none", 5, "the release")

    def assert_only_the_toy_covers_the_desktop(self, shot):
        self.assertEqual(black_pixels(shot), 0, "black where the desktop should show")
        # The toy (ball, hoop and stand) is a few per cent of the screen; a black or grey box is all of it.
        self.assertGreater(desktop_pixels(shot), 0.96 * SCREEN[0] * SCREEN[1])


class ShapedWindowTests(RobustnessTest):
    """No compositor and no tray: the overlay is cut to the toy's pixels, and a compositor that
    starts or stops later switches it without a restart."""

    compositor = False
    tray = False

    def test_the_desktop_shows_around_the_toy_which_still_plays_and_follows_the_compositor(self):
        app = self.launch()
        app.wait_rest()
        self.park_pointer(app)
        shaped = self.session.screenshot("shaped")
        self.assert_only_the_toy_covers_the_desktop(shaped)
        ball = app.point("ball")
        self.assertGreater(shaped.count(box_around(ball, 20), orange), 100, "no ball")
        board = app.rect("backboard")
        self.assertLess(shaped.count(board, lambda c: near(c, DESKTOP_COLOUR)), board[2] * board[3] / 4, "no hoop")
        shape = self.window_shape(app)
        self.assertIsNotNone(shape, "the overlay is not shaped")
        self.assertLess(shape[0] * shape[1], SCREEN[0] * SCREEN[1] / 2)

        # Clicks beside the toy reach the desktop.
        self.session.xdotool("click", "1")  # the pointer is parked on empty desktop
        wait_until(lambda: self.presses(), 5, "the desktop to get the click")
        self.assertEqual(app.state()["dragging"], "none")

        # Grabbed and flung: the old place shows the desktop again, the new one the ball, no trail.
        start, end = self.fling(app)
        thrown = self.session.screenshot("shaped-thrown")
        self.assert_only_the_toy_covers_the_desktop(thrown)
        self.assertEqual(thrown.count(box_around(start, 20), lambda c: not near(c, DESKTOP_COLOUR)), 0)
        self.assertGreater(thrown.count(box_around(end, 20), orange), 100)

        # A compositor starts: the whole window, translucent, looking just the same.
        compositor = self.start_compositor()
        wait_until(lambda: self.window_shape(app) is None, 5, "the overlay to lose its shape")
        time.sleep(0.5)  # the compositor paints the screen anew
        composited = self.session.screenshot("composited")
        self.assert_only_the_toy_covers_the_desktop(composited)
        self.assertLess(differing_pixels(thrown, composited), 200)

        # It stops: shaped again, the same picture, and the toy still plays.
        harness._stop_process(compositor)
        wait_until(lambda: self.window_shape(app) is not None, 5, "the overlay to be shaped again")
        time.sleep(0.3)
        again = self.session.screenshot("shaped-again")
        self.assert_only_the_toy_covers_the_desktop(again)
        self.assertLess(differing_pixels(thrown, again), 200)
        self.grab_and_let_go(app)

        # One line for the compositor, one for the tray, nothing else.
        app.proc.send_signal(signal.SIGTERM)
        self.assertEqual(app.wait_exit(), 0)
        lines = app.stderr().splitlines()
        self.assertEqual(len(lines), 2, lines)
        self.assertEqual(sum("compositing manager" in line for line in lines), 1, lines)

    def test_without_a_tray_the_hoop_opens_the_menu_and_the_ball_still_bounces(self):
        app = self.launch()
        app.wait_rest()
        self.park_pointer(app)
        self.assertEqual(app.state()["trayAvailable"], "0")
        tray_lines = [line for line in app.stderr().splitlines() if "tray" in line]
        self.assertEqual(len(tray_lines), 1, app.stderr())
        self.assertIn("right-click of the hoop", tray_lines[0])

        # On the hoop: the menu, and no bounce. Its commands work.
        rest = app.point("ball")
        self.right_click_hoop(app)
        self.session.screenshot("hoop-menu")
        time.sleep(0.3)
        # The pointer on the hoop wakes the scene, so the ball may roll a little; it does not jump.
        self.assertAlmostEqual(app.point("ball")[1], rest[1], delta=2)
        self.session.xdotool("key", "Escape")
        wait_until(lambda: app.state().get("menuVisible") == "0", 5, "the menu to close")
        self.choose_on_hoop(app, "Flip Hoop")
        self.assertEqual(app.state()["flipped"], "1")
        self.choose_on_hoop(app, "   Noir")
        self.assertEqual(app.state()["theme"], "noir")
        self.assertEqual(self.session.read_settings()["themeID"], "noir")

        # A right-click on the ball bounces it and opens nothing.
        app.wait_rest()
        rest = app.point("ball")
        self.session.xdotool("mousemove", int(rest[0]), int(rest[1]))
        wait_until(lambda: app.state()["ignoresMouseEvents"] == "0", 5, "the pointer over the ball")
        self.session.xdotool("click", "3")
        wait_until(lambda: app.point("ball")[1] < rest[1] - 40, 5, "a bounce")
        self.assertEqual(app.state()["menuVisible"], "0")

        self.choose_on_hoop(app, "Quit Swishy")
        self.assertEqual(app.wait_exit(), 0)


class TrayAndHoopMenuTests(RobustnessTest):
    """With a tray host and a compositor the menu opens both ways; a tray host that quits is
    noticed once and the hoop menu goes on; one that comes back shows the icon again."""

    def test_the_tray_and_the_hoop_open_the_same_menu(self):
        app = self.launch()
        app.wait_rest()
        app.choose("   Game Boy")
        self.assertEqual(app.state()["theme"], "gameboy")
        self.choose_on_hoop(app, "   Classic")
        self.assertEqual(app.checked_titles(), ["Show Stand", "   Classic", "   Medium Air Resistance"])
        self.assertIsNone(self.window_shape(app))  # translucent with a compositor
        self.assertEqual(app.quit_by_menu(), 0)
        self.assert_quiet(app)

    def test_a_tray_host_that_quits_is_said_once_and_the_hoop_menu_stays(self):
        app = self.launch()
        self.session.stop_tray()
        self.addCleanup(lambda: self.session.tray_proc or self.session.start_tray())
        wait_until(lambda: "the system tray has gone" in app.stderr(), 15, "the missing tray to be noticed")
        app.wait_rest()
        self.choose_on_hoop(app, "Show Stand")
        self.assertEqual(app.state()["stand"], "0")
        # A tray host that comes back gets the icon again, and its menu works.
        self.session.start_tray()
        wait_until(lambda: app.state()["tray"] != "0,0,0,0", 5, "the icon back in the tray")
        app.choose("Show Stand")
        self.assertEqual(app.state()["stand"], "1")
        self.assertEqual(app.quit_by_menu(), 0)
        lines = app.stderr().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("right-click of the hoop", lines[0])


class SingleInstanceTests(RobustnessTest):
    """One Swishy per user: a second start says so and leaves; a killed one does not block the next."""

    def test_a_second_start_exits_0_and_a_killed_first_leaves_no_lock(self):
        first = self.launch()
        first.wait_rest()
        env = dict(self.session.env, SWISHY_TEST_CONTROL=os.path.join(self.session.dir, "second.sock"))
        second = subprocess.run([harness.ARGS.swishy], env=env, capture_output=True, text=True, timeout=20)
        self.assertEqual(second.returncode, 0)
        self.assertEqual(second.stdout, "")
        # One line, naming the copy that holds the lock.
        self.assertRegex(second.stderr, r"^Swishy is already running \(the lock in .+ is held by process %d\)\n$"
                         % first.proc.pid)
        self.assertIsNone(first.proc.poll())
        # The running one answers on screen: the ball hops, under a note.
        rest = first.point("ball")
        # (above the place of the note, so that only the note's letters are orange there)
        wait_until(lambda: first.point("ball")[1] < rest[1] - 250, 3, "the ball to hop")
        shot = self.session.screenshot("second-start")
        note = (rest[0] - 250, rest[1] - 200, 500, 140)
        self.assertGreater(shot.count(note, orange), 150, "no note over the ball")
        wait_until(lambda: first.state()["paused"] == "1", 12, "the ball to rest again")
        frames = int(first.state()["frames"])
        first.choose("Reset Ball")  # still playing: the ball falls again
        wait_until(lambda: int(first.state()["frames"]) > frames, 5, "the first one's frames")

        first.proc.send_signal(signal.SIGKILL)
        first.wait_exit()
        again = self.launch()
        self.assertEqual(again.state()["mapped"], "1")
        self.assertEqual(again.quit_by_menu(), 0)
        self.assert_quiet(again)


class SecondStartShowsTheToyTests(RobustnessTest):
    """A user who lost the toy under a window starts it again: the running one comes above the
    windows (Always on Top on, its check mark set) and says how to let it settle; a burst of starts
    gives one answer."""

    def test_a_second_start_lifts_the_hoop_above_a_covering_window_and_a_burst_hops_once(self):
        first = self.launch()
        first.wait_rest()
        self.assertEqual(first.state()["alwaysOnTop"], "0")
        x, y, w, h = first.rect("backboard")
        board = (int(x + w / 2), int(y + h / 2))
        cover, _, cover_window = self.session.click_target("cover", (board[0] - 200, board[1] - 150, 400, 300))
        self.addCleanup(harness._stop_process, cover)
        wait_until(lambda: harness.near(self.session.screenshot("hoop-covered").pixel(*board), harness.TARGET_COLOUR),
                   5, "the window over the hoop")

        env = dict(self.session.env, SWISHY_TEST_CONTROL=os.path.join(self.session.dir, "second.sock"))
        second = subprocess.run([harness.ARGS.swishy], env=env, capture_output=True, text=True, timeout=20)
        self.assertEqual(second.returncode, 0, second.stderr)
        wait_until(lambda: first.state()["alwaysOnTop"] == "1", 5, "Always on Top on")
        checked = next(i for i in first.menu() if i["title"] == "Always on Top")
        self.assertTrue(checked["checked"])
        wait_until(lambda: not harness.near(self.session.screenshot("hoop-above").pixel(*board), harness.TARGET_COLOUR),
                   5, "the hoop above the window")
        wait_until(lambda: first.state()["paused"] == "1", 12, "the ball to rest again")

        # Fifty starts within a second: the ball hops once (it leaves its resting place once and
        # comes back once), however they queue up.
        rest = first.point("ball")
        started = time.monotonic()
        starts = [subprocess.Popen([harness.ARGS.swishy], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL) for _ in range(50)]
        hops, up = 0, False
        last_exit = None
        while time.monotonic() - started < 6:
            height = rest[1] - first.point("ball")[1]
            if not up and height > 150:
                hops, up = hops + 1, True
            elif up and height < 20:
                up = False
            if last_exit is None and all(p.poll() is not None for p in starts):
                last_exit = time.monotonic()
            time.sleep(0.02)
        for p in starts:
            p.wait(timeout=20)
        self.assertLess(max(p.returncode for p in starts), 1)
        # At most one hop a second: one, unless a loaded machine spread the knocks over longer.
        spread = (last_exit or time.monotonic()) - started
        self.assertGreaterEqual(hops, 1)
        self.assertLessEqual(hops, 1 + int(spread), f"{hops} hops while the starts took {spread:.1f} s")
        self.assertEqual(first.state()["alwaysOnTop"], "1")
        self.assertEqual(first.quit_by_menu(), 0)


class WaylandSessionTests(RobustnessTest):
    """Started inside a Wayland session without a layer shell, Swishy runs as its X11 pieces through
    XWayland (here: the test's X server standing in for it), says once what works there, and plays
    under the pointer."""

    def test_it_says_so_in_one_line_and_drag_fling_hoop_and_bounce_work(self):
        app = self.launch(env={"WAYLAND_DISPLAY": "wayland-swishy-e2e", "XDG_SESSION_TYPE": "wayland",
                               "QT_QPA_PLATFORM": "wayland"})
        lines = app.stderr().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("XWayland", lines[0])
        self.assertIn("Space and Alt", lines[0])
        self.assertEqual(app.state()["surface"], "pieces")

        app.wait_rest()
        rest = app.point("ball")
        self.session.xdotool("mousemove", int(rest[0]), int(rest[1]))
        wait_until(lambda: app.state()["ignoresMouseEvents"] == "0", 5, "the pointer over the ball")
        self.session.xdotool("click", "3")
        wait_until(lambda: app.point("ball")[1] < rest[1] - 40, 5, "a bounce")

        self.park_pointer(app)
        x, y, w, h = app.rect("backboard")
        origin = [float(v) for v in app.state()["hoopOrigin"].split(",")]
        self.drag((x + w / 2, y + h / 2), (x + w / 2 - 200, y + h / 2))
        wait_until(lambda: app.state()["dragging"] == "none", 5, "the release")
        moved = [float(v) for v in app.state()["hoopOrigin"].split(",")]
        self.assertAlmostEqual(moved[0], origin[0] - 200, delta=2)

        self.fling(app, settle=False)
        self.assertEqual(app.quit_by_menu(), 0)
        self.assertEqual(len(app.stderr().splitlines()), 1)


if __name__ == "__main__":
    sys.exit(harness.main())
