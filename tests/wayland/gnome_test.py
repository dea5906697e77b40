#!/usr/bin/env python3
"""End-to-end tests of Swishy on compositors without a layer shell: mutter 43 (GNOME's), GNOME
Shell 43 (mutter with the shell's top bar) and weston 10, all headless, with XWayland.

There Swishy stays an X11 program, and what can be clicked (the ball, the hoop, the tether
during a drag) lives in small X11 windows of their own, its "pieces", that move with the scene:
mutter keeps no X input shape, so one big shaped window would swallow clicks meant for the
windows beneath. The compositors, the input kept connected (mutter's RemoteDesktop API), the
native click target and the screenshots (mutter's ScreenCast through PipeWire,
weston-screenshooter) are wayland_test.py's. Swishy picks its path itself: nothing here forces it.

    gnome_test.py --swishy PATH --click-target PATH --input PATH --layer-disc PATH [--artifacts DIR]
                  [unittest args...]
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wayland_test as wt  # noqa: E402  (the compositors, input devices and shared steps)
from wayland_test import SCREEN, CompositorCases, changed_box, presses  # noqa: E402
from e2e_test import TARGET_COLOUR, box_around, near, orange, wait_hanging, wait_until  # noqa: E402

# Fresh starts in the click-through check: mutter's fault with a shaped window was intermittent
# (it let a click through in 24 of 34 fresh starts, and in none after a drag).
RUNS = 5


def piece_rects(state):
    """The piece windows' rectangles (x, y, w, h, root pixels) from the program's state."""
    return [tuple(float(v) for v in r.split(",")) for r in state.get("pieceRects", "").split(";") if r]


def inside(point, rect, margin=0):
    x, y, w, h = rect
    return x - margin <= point[0] <= x + w + margin and y - margin <= point[1] <= y + h + margin


def launch_on_pieces(case, first_run=False):
    """Swishy as a user starts it in this session; fails (not skips) where it is not on its piece
    windows."""
    app = wt.launch_swishy(case, first_run=first_run)
    state = app.state()
    case.assertEqual(state.get("surface"), "pieces",
                     f"Swishy is not on its piece windows in this session (surface={state.get('surface')}): "
                     f"{app.stderr().strip()}")
    return app


class HoopMenuElsewhereCases:
    """The hoop's menu (Qt's popup through XWayland, which shows an X client nothing of a press on
    a Wayland window) over a native window that logs presses and keys: a press there closes the
    menu and lands there, the menu's keys work and the keyboard goes back when it closes. The
    class gives launch() (Swishy above the native window) and native_origin (where the native
    window's (0, 0) is on the screen)."""

    def open_menu(self, app, name):
        """Right-clicks the hoop and waits for its menu on screen; returns the menu's bounds and
        the screen before it opened."""
        x, y, w, h = app.rect("backboard")
        grip = (int(x + w / 2), int(y + h / 2))
        self.input.move(*grip)
        before = self.compositor.screenshot(f"{name}-before-menu")
        self.input.click("right")
        wait_until(lambda: app.state()["menuVisible"] == "1", 5, "the menu to open")
        rects = [i["rect"] for i in app.menu() if i["rect"]]
        box = (min(r[0] for r in rects), min(r[1] for r in rects),
               max(r[0] + r[2] for r in rects) - min(r[0] for r in rects),
               max(r[1] + r[3] for r in rects) - min(r[1] for r in rects))
        wait_until(lambda: changed_box(before, self.compositor.screenshot(f"{name}-menu"), avoid=(*grip, 30)), 5,
                   "the menu on screen")
        return box, before

    def assert_menu_gone_from_screen(self, box, before, name):
        """The screen shows again what it showed where the menu was (the hoop there too)."""
        x, y, w, h = box
        wait_until(lambda: self.compositor.screenshot(name).differing(before, box) <= w * h // 50, 5,
                   "the menu gone from the screen")

    def keys(self):
        with open(self.native_log) as f:
            return [line.split()[1] for line in f if line.startswith("key ")]

    def test_a_press_on_another_window_closes_the_hoops_menu_and_reaches_that_window(self):
        app = self.launch()
        app.wait_rest()
        # Beside the menu, above it and far from it; each time the press lands there too.
        for run, spot in enumerate([(400, 300), (960, 700), (1500, 200)]):
            box, before_menu = self.open_menu(app, f"run{run}")
            self.assertFalse(inside(spot, box, margin=20), (spot, box))
            before = len(presses(self.native_log))
            self.input.move(*spot)
            self.input.click()
            wait_until(lambda: len(presses(self.native_log)) > before, 5, f"the press at {spot} on the native window")
            self.assertEqual(presses(self.native_log)[-1][1:3],
                             [str(spot[0] - self.native_origin[0]), str(spot[1] - self.native_origin[1])])
            wait_until(lambda: app.state()["menuVisible"] == "0", 5, "the menu to close")
            self.assert_menu_gone_from_screen(box, before_menu, f"run{run}-pressed-elsewhere")
        # The window pressed has the keyboard.
        before = len(self.keys())
        self.input.send("key space")
        wait_until(lambda: self.keys()[before:] == ["32"], 5, "Space on the native window")
        self.assertIsNone(app.proc.poll())

    def test_the_menus_keys_work_and_the_keyboard_goes_back_when_it_closes(self):
        app = self.launch()
        app.wait_rest()
        # Escape closes it; the next key reaches the window that had the keyboard before.
        self.input.move(700, 600)
        self.input.click()
        box, before_menu = self.open_menu(app, "escape")
        keys_before = len(self.keys())
        self.input.send("key escape")
        wait_until(lambda: app.state()["menuVisible"] == "0", 5, "Escape to close the menu")
        self.assert_menu_gone_from_screen(box, before_menu, "escaped")
        self.assertEqual(self.keys()[keys_before:], [], "the native window heard the menu's Escape")
        self.input.send("key space")
        wait_until(lambda: self.keys()[keys_before:] == ["32"], 5, "Space on the native window after the menu")
        # A shortcut shown in the menu does what its item does, and closes it.
        flipped = app.state()["flipped"]
        self.open_menu(app, "shortcut")
        self.input.send("keydown ctrl")
        self.input.send("key f")
        self.input.send("keyup ctrl")
        wait_until(lambda: app.state()["flipped"] != flipped, 5, "Ctrl+F to flip the hoop")
        wait_until(lambda: app.state()["menuVisible"] == "0", 5, "the menu to close")


class SwishyOnMutter(HoopMenuElsewhereCases, CompositorCases):
    """Swishy in a GNOME session (mutter 43) over a native Wayland window covering the screen."""

    compositor_class = wt.Mutter
    native_origin = (0, 0)  # the native window covers the screen

    def launch(self, on_top=True):
        """Swishy on its piece windows, by default above the native window (below it, the native
        window would take every click whatever Swishy did)."""
        app = launch_on_pieces(self)
        if on_top:
            app.trigger("Always on Top")
            wait_until(lambda: app.state()["alwaysOnTop"] == "1", 5, "Always on Top")
        return app

    def test_the_virtual_keyboard_reaches_the_focused_native_window(self):
        """The harness itself: keys sent through RemoteDesktop, from the first on, reach the
        window that has the keyboard (Qt's key codes in its log)."""
        self.input.move(700, 450)
        self.input.click()  # the native window takes the keyboard
        with open(self.native_log) as f:
            before = sum(1 for line in f if line.startswith("key "))
        self.input.send("key space")
        self.input.send("key return")

        def keys():
            with open(self.native_log) as f:
                return [line.split()[1] for line in f if line.startswith("key ")][before:]
        wait_until(lambda: len(keys()) >= 2, 5, "the keys on the native window")
        self.assertEqual(keys(), ["32", "16777220"])  # Qt::Key_Space, Qt::Key_Return

    def assert_pieces_cover_the_toy(self, app):
        """Each piece is a small window (never one the monitor's size, which mutter takes for a
        full-screen request), and the ball and the backboard each lie in one (the pieces follow
        the scene at its next frame: awaited)."""
        def covered():
            state = app.state()
            rects = piece_rects(state)
            self.assertEqual(len(rects), int(state["pieces"]), state)
            for rect in rects:
                self.assertLess(rect[2] * rect[3], SCREEN[0] * SCREEN[1] / 4, rects)
            ball = [float(v) for v in state["ball"].split(",")]
            bx, by, bw, bh = (float(v) for v in state["backboard"].split(","))
            board = (bx + bw / 2, by + bh / 2)
            covered.last = (ball, board, rects)
            return any(inside(ball, r) for r in rects) and any(inside(board, r) for r in rects)
        try:
            wait_until(covered, 2, "the pieces over the ball and the backboard")
        except AssertionError:
            self.fail(f"ball, backboard centre, pieces: {covered.last}")

    def test_it_runs_on_piece_windows_and_says_so(self):
        app = self.launch()
        lines = [line for line in app.stderr().splitlines() if line.startswith("swishy:")]
        self.assertTrue(lines and lines[0].startswith("swishy: in this Wayland session"), lines)
        self.assertIn("X11 windows", lines[0])
        app.wait_rest()
        self.assert_pieces_cover_the_toy(app)

    def test_clicks_on_empty_spots_reach_the_native_window_from_fresh_starts_and_after_a_drag(self):
        # Every run counts: the outcome of each click is gathered first, then all are checked.
        outcomes = []
        for run in range(RUNS):
            app = self.launch()
            app.wait_rest()
            rest_pieces = int(app.state()["pieces"])
            fresh = self.reaches_the_native_window(app)
            wt.hold_ball_up(self, app, app.point("ball"))
            self.input.send("release left")
            wait_until(lambda: app.state()["dragging"] == "none", 5, "the release")
            # The ball falls and settles; what the drag added (the tether's window) is gone.
            app.wait_rest(timeout=20)
            self.assertEqual(int(app.state()["pieces"]), rest_pieces, app.state().get("pieceRects"))
            after_drag = self.reaches_the_native_window(app)
            outcomes.append((fresh, after_drag))
            app.stop()
        self.assertEqual(outcomes, [(True, True)] * RUNS,
                         "(fresh start, after a drag) per run: True where the click reached the native window")

    def reaches_the_native_window(self, app):
        """Clicks an empty spot far from the ball and the hoop; True when the native window got it
        (where it was sent) and the toy took nothing."""
        try:
            self.click_empty_spot(app, app.point("ball"))
        except AssertionError:
            return False
        return True

    def test_the_ball_grabs_and_follows_the_pointer_and_a_basket_scores(self):
        app = self.launch()
        app.wait_rest()
        rest = app.point("ball")
        self.assertEqual(app.state()["score"], "0")
        wt.hold_ball_up(self, app, rest)
        held = app.point("ball")
        self.assert_pieces_cover_the_toy(app)
        # The screen follows the program's state a frame or two later: screenshots are awaited.
        def drawn_under_the_pointer():
            shot = self.compositor.screenshot("ball-held")
            return shot.count(box_around(held, 20), orange) > 100 and shot.count(box_around(rest, 10), orange) < 20
        wait_until(drawn_under_the_pointer, 5, "the ball drawn under the pointer and gone from where it rested")

        # Up first, then across above the rim, so the ball meets neither rim nor board on its way.
        sx, sy, sw, _ = app.rect("sensor")
        above_rim = (sx + sw / 2, sy - 140)
        path = [(held[0], above_rim[1]), above_rim]
        at = held
        for target in path:
            for i in range(1, 21):
                self.input.move(at[0] + (target[0] - at[0]) * i / 20, at[1] + (target[1] - at[1]) * i / 20)
            at = target
        wait_hanging(app, above_rim, (3, 8))
        self.assert_pieces_cover_the_toy(app)
        self.input.send("release left")
        wait_until(lambda: app.state()["score"] == "1", 5, "the basket")
        self.assertEqual(app.menu()[0]["title"], "Score: 1")

    def test_the_hoop_drags_its_piece_follows_and_its_origin_is_saved(self):
        app = self.launch()
        x, y, w, h = app.rect("backboard")  # where it stands before the drag
        grip, origin = wt.grab_hoop(self, app)
        for i in range(1, 21):
            self.input.move(grip[0] - 300 * i / 20, grip[1])
        # The hoop follows the pointer all the way (the last motion of a burst included), then the
        # button lets go of it there.
        try:
            wait_until(lambda: abs(float(app.state()["hoopOrigin"].split(",")[0]) - (origin[0] - 300)) < 2, 5,
                       "the hoop under the pointer")
        except AssertionError:
            state = app.state()
            self.fail(f"the held hoop stopped short of the pointer at {grip[0] - 300:.0f},{grip[1]:.0f}: "
                      f"origin {origin[0]:.1f} -> {state['hoopOrigin']}, dragging={state['dragging']}, "
                      f"pieces {state.get('pieceRects')}")
        self.input.send("release left")
        wait_until(lambda: app.state()["dragging"] == "none", 5, "the release")
        wt.wait_hoop_saved(self, app, origin[0] - 300)
        self.assert_pieces_cover_the_toy(app)
        # Once the screen shows the backboard gone from where it was, a click there reaches the
        # native window; where it is now, the hoop.
        wait_until(lambda: self.compositor.screenshot("hoop-moved").count(
            (x + 4, y + 4, w - 8, h - 8), lambda c: not near(c, TARGET_COLOUR)) == 0, 5, "the old place cleared")
        self.assertEqual(self.hoop_click(app, grip), "native")
        self.assertEqual(self.hoop_click(app, (grip[0] - 300, grip[1])), "toy")

    def hoop_click(self, app, point):
        """Presses and releases at a point; "toy" when the press grabbed the hoop, "native" when
        the native window got it."""
        before = len(presses(self.native_log))
        self.input.move(*point)
        self.input.send("press left")
        try:
            who = wait_until(lambda: ("toy" if app.state()["dragging"] == "hoop" else None)
                             or ("native" if len(presses(self.native_log)) > before else None),
                             3, f"the press at {point} to land")
        except AssertionError:
            self.compositor.screenshot("press-lost")
            who = f"neither (pieces {app.state().get('pieceRects')})"
        finally:
            self.input.send("release left")
        wait_until(lambda: app.state()["dragging"] == "none", 5, "the release")
        return who

    def test_below_a_normal_window_by_default_and_above_it_with_always_on_top(self):
        app = self.launch(on_top=False)
        app.wait_rest()
        self.assertEqual(app.state()["alwaysOnTop"], "0")
        x, y, w, h = app.rect("backboard")
        board = (int(x + w / 2), int(y + h / 2))
        self.input.move(10, 10)
        wait_until(lambda: self.covered(app, "below"), 10, "the native window over the hoop")
        self.assertEqual(self.hoop_click(app, board), "native")

        app.trigger("Always on Top")
        wait_until(lambda: app.state()["alwaysOnTop"] == "1", 5, "Always on Top")
        wait_until(lambda: not self.covered(app, "above"), 10, "the hoop over the native window")
        self.assertEqual(self.hoop_click(app, board), "toy")

        app.trigger("Always on Top")
        wait_until(lambda: self.covered(app, "below-again"), 10, "the native window over the hoop again")
        self.assertEqual(self.hoop_click(app, board), "native")

    def covered(self, app, name):
        """True when a screenshot shows the native window all over the backboard (the screen
        follows a change of stacking a frame or more later)."""
        x, y, w, h = app.rect("backboard")
        return self.compositor.screenshot(name).count((x + 4, y + 4, w - 8, h - 8),
                                                      lambda c: not near(c, TARGET_COLOUR)) == 0

    def test_a_right_click_on_the_hoop_opens_the_menu_at_the_pointer_and_its_items_work(self):
        app = self.launch()
        app.wait_rest()
        x, y, w, h = app.rect("backboard")
        grip = (int(x + w / 2), int(y + h / 2))
        self.input.move(*grip)
        before = self.compositor.screenshot("before-menu")
        self.input.click("right")
        wait_until(lambda: app.state()["menuVisible"] == "1", 5, "the menu to open")
        if "menuRect" in app.state():  # drawn by the program itself
            mx, my, mw, mh = app.rect("menuRect")
        else:  # a Qt menu of its own: the bounds of its items
            rects = [i["rect"] for i in app.menu() if i["rect"]]
            mx, my = min(r[0] for r in rects), min(r[1] for r in rects)
            mw, mh = max(r[0] + r[2] for r in rects) - mx, max(r[1] + r[3] for r in rects) - my
        # At the pointer: its top-left corner there (a Qt menu's items a few pixels in), moved left
        # or up only as far as the screen needs; a Qt menu too tall for the room below the pointer
        # opens upwards from it instead.
        self.assertTrue(mx - 12 <= grip[0] <= mx + mw + 12 and my - 12 <= grip[1] <= my + mh + 12,
                        (grip, (mx, my, mw, mh)))
        self.assertTrue(abs(mx - grip[0]) <= 12 or mx + mw >= SCREEN[0] - 12, (grip, (mx, my, mw, mh)))
        self.assertTrue(abs(my - grip[1]) <= 12 or my + mh >= SCREEN[1] - 12 or abs(my + mh - grip[1]) <= 12,
                        (grip, (mx, my, mw, mh)))
        shown = wait_until(lambda: changed_box(before, self.compositor.screenshot("menu"), avoid=(*grip, 30)), 5,
                           "the menu on screen")
        self.assertTrue(abs(shown[0] - mx) <= 16 and abs(shown[1] - my) <= 16, (shown, (mx, my, mw, mh)))
        self.assertEqual(app.state()["dragging"], "none")

        # A click on Flip Hoop flips it and closes the menu.
        flipped = app.state()["flipped"]
        self.click_item(app, "Flip Hoop")
        wait_until(lambda: app.state()["flipped"] != flipped, 5, "the hoop flipped")
        self.assertEqual(app.state()["menuVisible"], "0")

        # Opened again on the flipped hoop: Always on Top turns off, the toy goes below the window.
        # The compositor moves the hoop's windows a frame or two after the program asked: the
        # backboard is awaited on screen where it now is.
        x, y, w, h = app.rect("backboard")
        grip = (int(x + w / 2), int(y + h / 2))
        wait_until(lambda: self.compositor.screenshot("flipped").count(
            (x + 4, y + 4, w - 8, h - 8), lambda c: not near(c, TARGET_COLOUR)) > (w - 8) * (h - 8) // 2, 5,
            "the flipped backboard on screen")
        self.input.move(*grip)
        self.input.click("right")
        wait_until(lambda: app.state()["menuVisible"] == "1", 5, "the menu to open again")
        self.click_item(app, "Always on Top")
        wait_until(lambda: app.state()["alwaysOnTop"] == "0", 5, "Always on Top off")
        wait_until(lambda: self.covered(app, "menu-below"), 10, "the native window over the hoop")
        self.assertEqual(self.hoop_click(app, grip), "native")

    def click_item(self, app, title):
        """Points at the item as a user does, waits until the menu shows it highlighted (the menu
        has seen the pointer there), then clicks it."""
        item = next(i for i in app.menu() if i["title"] == title)
        ix, iy, iw, ih = item["rect"]
        plain = self.compositor.screenshot("menu-before-hover")
        self.input.move(ix + iw // 2, iy + ih // 2)
        box = (ix + 2, iy + 2, iw - 4, ih - 4)
        wait_until(lambda: self.compositor.screenshot("menu-hover").differing(plain, box) > box[2] * box[3] // 3, 10,
                   f"{title} highlighted under the pointer")
        self.input.click()
        wait_until(lambda: app.state()["menuVisible"] == "0", 5, "the menu to close")


    def test_bounce_on_windows_an_x11_windows_top_holds_the_ball(self):
        # GNOME tells no program where its native windows are: through XWayland only the X11
        # windows are known, and the native window covering the screen gives no ledge.
        app = self.launch()
        app.wait_rest()
        x, y, w, h = app.rect("backboard")
        self.input.move(int(x + w / 2), int(y + h / 2))
        self.input.click("right")
        wait_until(lambda: app.state()["menuVisible"] == "1", 5, "the menu to open")
        self.click_item(app, "Bounce on Windows")
        wait_until(lambda: app.state()["bounceOnWindows"] == "1", 5, "the option on")
        self.assertEqual(app.state()["ledges"], "")

        colour = (120, 170, 90)
        log = os.path.join(self.compositor.dir, "x11-ledge.presses")
        self.compositor.spawn([wt.ARGS.click_target, "--log", log, "--caption", "x11-ledge", "--at",
                               "760,520,400,300", "--colour", ",".join(map(str, colour))], "x11-ledge",
                              {"QT_QPA_PLATFORM": "xcb"})

        def ledge():
            found = [tuple(float(v) for v in part.split(",")) for part in app.state()["ledges"].split(";") if part]
            return found[0] if len(found) == 1 else None
        left, right, top = wait_until(ledge, 15, "the X11 window's top as a ledge")
        middle = (left + right) / 2

        # Held still above it and let go, the ball lands on its top.
        rest = app.point("ball")
        wt.hold_ball_up(self, app, rest)
        held = app.point("ball")
        above = (middle, top - 250)
        for i in range(1, 21):
            self.input.move(held[0] + (above[0] - held[0]) * i / 20, held[1] + (above[1] - held[1]) * i / 20)
        wait_hanging(app, above, (8, 30))
        self.input.send("release left")
        self.input.move(10, 10)
        app.wait_rest(timeout=40)
        ball = app.point("ball")
        shot = self.compositor.screenshot("ball-on-x11-window")
        self.assertAlmostEqual(ball[1], top - 26, delta=3, msg=app.state()["ledges"])
        self.assertGreater(shot.count(box_around(ball, 18), orange), 100, "the ball drawn on the window")
        self.assertTrue(near(shot.pixel(ball[0], top + 60), colour), "the X11 window beneath it")

    def test_the_welcome_shows_on_the_first_run_above_the_window_and_return_closes_it(self):
        app = launch_on_pieces(self, first_run=True)
        wait_until(lambda: app.state()["welcome"] == "1", 10, "the welcome")
        # Always on Top first, so that the ball can be found over the window.
        self.assertEqual(app.state()["alwaysOnTop"], "1")
        # GNOME shows no tray: the welcome sends the user to the hoop's right-click, and no key
        # reaches the toy, so it dribbles with a right-click too.
        text = app.state()["welcomeText"]
        self.assertTrue(text.startswith("Right-click the hoop for the menu \u2014 that is where the themes"), text)
        self.assertIn("hold it and right-click to dribble.", text)
        self.assertNotIn("menu bar", text)
        # Drawn in the middle of the screen, over the native window; it has the keyboard: Return
        # presses its one button.
        pieces = piece_rects(app.state())
        welcome = wait_until(lambda: self.drawn_box(self.compositor.screenshot("welcome"), pieces), 5, "the welcome")
        self.assertTrue(inside((SCREEN[0] / 2, SCREEN[1] / 2), welcome), welcome)
        self.input.send("key return")
        wait_until(lambda: app.state()["welcome"] == "0", 5, "the welcome to close")
        self.assertIsNone(app.proc.poll(), "closing the welcome ended the program")
        # Then the hoop, above the native window, takes a press.
        app.wait_rest()
        x, y, w, h = app.rect("backboard")
        self.assertEqual(self.hoop_click(app, (int(x + w / 2), int(y + h / 2))), "toy")


    @staticmethod
    def drawn_box(shot, leave_out, step=4):
        """The bounding box of what is drawn over the native window outside the rectangles
        `leave_out` (the toy's pieces), on a grid; None when nothing is."""
        xs, ys = [], []
        for y in range(0, shot.height, step):
            for x in range(0, shot.width, step):
                if not near(shot.pixel(x, y), TARGET_COLOUR) and not any(inside((x, y), r) for r in leave_out):
                    xs.append(x)
                    ys.append(y)
        if not xs:
            return None
        return (min(xs), min(ys), max(xs) - min(xs) + step, max(ys) - min(ys) + step)


class MutterSwishyTests(SwishyOnMutter, unittest.TestCase):
    pass


class GnomeShellSwishyTests(HoopMenuElsewhereCases, unittest.TestCase):
    """Swishy in GNOME Shell 43 itself (headless, its top bar along the top) over a native Wayland
    window: the hoop's menu, Qt's popup through XWayland, which XWayland shows nothing of a press
    on a Wayland window or on the shell."""

    @classmethod
    def setUpClass(cls):
        wt.start_session(cls, wt.GnomeShell)
        cls.native, cls.native_log = cls.compositor.native_window("native")
        # The shell starts in its overview: Escape leaves it, then the native window fills the
        # screen below the top bar (the overview shows it smaller, in the middle).
        def shown():
            shot = cls.compositor.screenshot("native-window")
            if all(near(shot.pixel(x, y), TARGET_COLOUR) for x, y in ((60, 500), (1860, 1000), (960, 60))):
                return True
            cls.input.send("key escape")
            return False
        wait_until(shown, 30, "the native window over the whole screen below the top bar", interval=1)
        # Where the shell put it: a click's position in the window's log, less where it was sent.
        before = len(presses(cls.native_log))
        cls.input.move(700, 600)
        cls.input.click()
        wait_until(lambda: len(presses(cls.native_log)) > before, 5, "the first press on the native window")
        x, y = (int(v) for v in presses(cls.native_log)[-1][1:3])
        cls.native_origin = (700 - x, 600 - y)

    def launch(self):
        """Swishy on its piece windows, above the native window."""
        app = launch_on_pieces(self)
        app.trigger("Always on Top")
        wait_until(lambda: app.state()["alwaysOnTop"] == "1", 5, "Always on Top")
        app.wait_rest()
        return app

    @unittest.expectedFailure
    def test_a_press_on_the_top_bar_closes_the_hoops_menu(self):
        # Fails: the shell opens the clock's calendar and keeps the keyboard focus where it was,
        # on the X window that holds it for the menu; XWayland shows an X client nothing else of a
        # press there (no event, no focus change), so the menu stays until the calendar closes and
        # the menu is pressed away or escaped. A press on the bare desktop (the shell's
        # background) is the same.
        app = self.launch()
        self.open_menu(app, "top-bar")
        self.addCleanup(self.input.send, "key escape")  # the calendar
        self.input.move(SCREEN[0] // 2, 12)
        self.input.click()
        try:
            wait_until(lambda: app.state()["menuVisible"] == "0", 3, "the menu to close")
        finally:
            self.compositor.screenshot("top-bar-pressed")


class WestonSwishyTests(unittest.TestCase):
    """Swishy on weston 10 (headless, desktop shell with its panel): placement only. Its seat has
    no devices and weston offers no input protocol, so no click, drag or menu is tried here."""

    @classmethod
    def setUpClass(cls):
        wt.start_session(cls, wt.Weston, with_input=False)
        # The desktop shell paints its background a moment after weston starts.
        cls.background = wait_until(lambda: (lambda shot: shot.pixel(SCREEN[0] // 2, SCREEN[1] // 2) != (0, 0, 0)
                                             and shot)(cls.compositor.screenshot("background")), 10,
                                    "weston's background")

    def test_the_toy_is_on_the_output_whole_and_the_start_up_line_says_what_weston_cannot_do(self):
        app = launch_on_pieces(self)
        app.wait_rest()
        state = app.state()
        rects = piece_rects(state)
        self.assertEqual(len(rects), int(state["pieces"]), state)
        self.assertTrue(rects, state)
        for x, y, w, h in rects:
            self.assertTrue(0 <= x and 0 <= y and x + w <= SCREEN[0] and y + h <= SCREEN[1], (rects, state))
        ball = app.point("ball")
        self.assertTrue(any(inside(ball, r) for r in rects), (ball, rects))
        bx, by, bw, bh = app.rect("backboard")
        self.assertTrue(0 <= bx and bx + bw <= SCREEN[0] and 0 <= by and by + bh <= SCREEN[1], (bx, by, bw, bh))
        # On screen where the program says: the whole ball, its bottom too, and the backboard
        # over the background that weston drew there before.
        shot = self.compositor.screenshot("placed")
        self.assertGreater(shot.count(box_around(ball, 18), orange), 36 * 36 // 3, "the ball is not drawn whole")
        self.assertGreater(shot.count((ball[0] - 8, ball[1] + 14, 16, 8), orange), 16, "the ball's bottom is cut off")
        self.assertGreater(shot.differing(self.background, (bx, by, bw, bh)), bw * bh / 2, "no backboard drawn")
        # weston keeps X11 windows neither below nor above others: the start-up line says so.
        lines = [line for line in app.stderr().splitlines() if line.startswith("swishy:")]
        self.assertTrue(lines and lines[0].startswith("swishy: in this Wayland session"), lines)
        self.assertTrue(any("Always on Top" in line for line in lines), lines)
        app.stop()


if __name__ == "__main__":
    # The harness's main re-runs the file it names as the unprivileged user: this one.
    wt.__file__ = os.path.abspath(__file__)
    wt.WANTS_PRIVATE_SYSTEM = True  # GNOME Shell's system bus
    sys.exit(wt.main())
