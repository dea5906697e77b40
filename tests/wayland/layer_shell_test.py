#!/usr/bin/env python3
"""End-to-end tests of Swishy on its layer-shell path, on real headless compositors (sway, KWin).

The compositors, the virtual input device kept connected, the native click target and the
screenshots are wayland_test.py's. Swishy starts inside the session on its layer-shell path
(SWISHY_BACKEND=layer-shell; the session would choose it anyway) with its test control socket;
its surface covers the output (less panels' exclusive zones) from (0, 0), so its surface
positions are the screen's.

    layer_shell_test.py --swishy PATH --click-target PATH --input PATH --layer-disc PATH [--artifacts DIR]
                        [unittest args...]
"""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wayland_test as wt  # noqa: E402  (the compositors, input device and layer clients)
from wayland_test import SCREEN, CompositorCases, LayerClient, changed_box, presses  # noqa: E402
from e2e_test import TARGET_COLOUR, box_around, near, orange, wait_until  # noqa: E402

harness = wt.harness


class SwishyOnLayerShell(CompositorCases):
    """Swishy as a layer surface over a native Wayland window covering the screen."""

    def launch(self, on_top=True, first_run=False):
        app = wt.launch_swishy(self, env={"SWISHY_BACKEND": "layer-shell"}, first_run=first_run)
        self.assertEqual(app.state()["surface"], "layer")
        if on_top and app.state()["alwaysOnTop"] != "1":
            app.trigger("Always on Top")
            wait_until(lambda: app.state()["layer"] == "top", 5, "the top layer")
        return app

    def screenshot(self, name):
        return self.compositor.screenshot(name)

    def ball_drawn(self, at, name):
        # Up and left of the ball's centre: grim draws the cursor down and right of the pointer.
        return self.screenshot(name).count(box_around(at, 18), orange) > 100

    def test_it_says_it_runs_on_the_layer_shell_and_that_keys_do_not_reach_it(self):
        app = self.launch()
        # The program's own lines (Qt's tray on Wayland adds a warning of its own); the second
        # says that no tray host runs in this bare session.
        lines = [line for line in app.stderr().splitlines() if line.startswith("swishy:")]
        self.assertIn("layer surface", lines[0])
        self.assertIn("Space and Alt", lines[0])
        self.assertEqual(len(lines), 2, lines)
        self.assertIn("no system tray", lines[1])

    def test_a_click_on_an_empty_spot_reaches_the_native_window_and_the_ball_is_drawn(self):
        app = self.launch()
        app.wait_rest()
        ball = app.point("ball")
        wait_until(lambda: self.ball_drawn(ball, "ball-at-rest"), 5, "the ball drawn where it rests")
        self.click_empty_spot(app, ball)

    def drag(self, start, end, button="left", steps=20, pressed=False):
        """Moves from start to end with the button down (pressed here unless it already is), then
        lets go."""
        if not pressed:
            self.input.move(*start)
            self.input.send(f"press {button}")
        try:
            for i in range(1, steps + 1):
                self.input.move(start[0] + (end[0] - start[0]) * i / steps, start[1] + (end[1] - start[1]) * i / steps)
        finally:
            self.input.send(f"release {button}")

    def test_a_press_on_the_ball_grabs_it_and_a_drag_moves_it(self):
        app = self.launch()
        app.wait_rest()
        rest = app.point("ball")
        wt.hold_ball_up(self, app, rest)
        held = app.point("ball")
        shot = self.screenshot("ball-dragged")
        self.assertGreater(shot.count(box_around(held, 20), orange), 100, "no ball under the pointer")
        self.assertLess(shot.count(box_around(rest, 10), orange), 20, "the ball is still drawn where it rested")
        self.input.send("release left")
        wait_until(lambda: app.state()["dragging"] == "none", 5, "the release")
        # Let go, it falls and comes to rest: frames run and stop again. A ball that lands
        # rolling takes a while to settle where the compositor paces frames slowly (KWin's virtual
        # output runs at about 20 a second here).
        app.wait_rest(timeout=40)
        self.assertGreater(app.point("ball")[1], held[1] + 100)

    def test_a_right_click_while_holding_the_ball_bounces_it(self):
        # The dribble where Space never arrives: the ball leaves the pointer downwards, then the
        # tether brings it back.
        app = self.launch()
        app.wait_rest()
        wt.hold_ball_up(self, app, app.point("ball"))
        held = app.point("ball")
        self.input.click("right")
        wait_until(lambda: app.point("ball")[1] > held[1] + 60, 5, "the ball to bounce down from the pointer")
        self.assertEqual(app.state()["dragging"], "ball")
        self.assertEqual(app.state()["menuVisible"], "0")

    def test_the_hoop_drags_and_its_origin_is_saved(self):
        app = self.launch()
        grip, origin = wt.grab_hoop(self, app)
        self.drag(grip, (grip[0] - 200, grip[1]), pressed=True)
        wait_until(lambda: app.state()["dragging"] == "none", 5, "the release")
        wt.wait_hoop_saved(self, app, origin[0] - 200)
        self.screenshot("hoop-moved")

    def test_below_a_normal_window_without_always_on_top_and_above_it_with(self):
        app = self.launch(on_top=False)
        app.wait_rest()
        self.assertEqual(app.state()["layer"], "bottom")
        # The backboard: well inside the native window (KWin may keep the window off a strip
        # where an earlier panel was).
        x, y, w, h = app.rect("backboard")
        box = (x + 4, y + 4, w - 8, h - 8)
        board = (int(x + w / 2), int(y + h / 2))
        self.input.move(10, 10)

        def covered(name):
            return self.screenshot(name).count(box, lambda c: not near(c, TARGET_COLOUR)) == 0
        wait_until(lambda: covered("bottom"), 5, "the native window over the hoop")
        # A press on the hoop reaches the window in front of it.
        before = len(presses(self.native_log))
        self.input.move(*board)
        self.input.click()
        self.assertEqual(self.wait_for_press(before + 1)[1:3], [str(board[0]), str(board[1])])
        self.input.move(10, 10)

        app.trigger("Always on Top")
        wait_until(lambda: app.state()["layer"] == "top", 5, "the top layer")
        wait_until(lambda: not covered("top"), 5, "the hoop over the native window")
        app.trigger("Always on Top")
        wait_until(lambda: covered("bottom-again"), 5, "the native window over the hoop again")

    def test_a_panel_exclusive_zone_puts_the_hoop_on_the_panel_edge(self):
        app = self.launch()
        app.wait_rest()
        self.assertEqual(app.rect("window")[3], SCREEN[1])
        board = app.rect("backboard")
        panel = LayerClient(self.compositor, "panel", ["--panel", "40"])
        self.addCleanup(panel.close)
        self.assertEqual(panel.greeting.split()[0], "panel", panel.greeting)
        wait_until(lambda: app.rect("window")[3] == SCREEN[1] - 40, 5, "the surface above the panel")
        # The hoop keeps its place above the bottom edge, which is now the panel's top edge.
        self.assertAlmostEqual(app.rect("backboard")[1], board[1] - 40, delta=1)
        app.wait_rest()
        self.input.move(10, 10)  # the cursor away from what is looked at
        shot = self.screenshot("panel")
        # The stand's foot on the panel's top edge; the panel whole beneath it.
        bx = int(board[0])
        top = SCREEN[1] - 40
        def drawn(y):
            return shot.count((bx - 200, y, 400, 1), lambda c: not near(c, TARGET_COLOUR))
        self.assertGreater(drawn(top - 3), drawn(top - 80) + 10, "the foot (wider than the pole) is not on the edge")
        self.assertEqual(shot.count((bx - 200, top + 2, 400, 36), lambda c: not near(c, (80, 80, 80))), 0)
        ball = app.point("ball")
        self.assertLess(ball[1], SCREEN[1] - 40)
        self.assertGreater(shot.count(box_around(ball, 18), orange), 100, "the ball resting on the panel")
        self.assertTrue(near(shot.pixel(SCREEN[0] // 2, SCREEN[1] - 20), (80, 80, 80)))
        panel.close()
        wait_until(lambda: app.rect("window")[3] == SCREEN[1], 5, "the surface without the panel")

    def choose_from_hoop_menu(self, app, title):
        """Opens the menu with a right click on the hoop and clicks the item, through the
        compositor's input."""
        x, y, w, h = app.rect("backboard")
        self.input.move(int(x + w / 2), int(y + h / 2))
        self.input.click("right")
        wait_until(lambda: app.state()["menuVisible"] == "1", 5, "the menu to open")
        ix, iy, iw, ih = next(i for i in app.menu() if i["title"] == title)["rect"]
        self.input.move(ix + iw // 2, iy + ih // 2)
        self.input.click()
        wait_until(lambda: app.state()["menuVisible"] == "0", 5, "the menu to close")

    def test_bounce_on_windows_the_ball_rests_on_a_native_windows_top(self):
        app = self.launch()
        app.wait_rest()
        self.choose_from_hoop_menu(app, "Bounce on Windows")
        wait_until(lambda: app.state()["bounceOnWindows"] == "1", 5, "the option on")
        # The native window covering the screen has its top on the screen's: no ledge.
        self.assertEqual(app.state()["ledges"], "")

        # A second native window in the middle of the screen: its top is a ledge.
        geometry = (760, 520, 400, 300)
        ledge_colour = (120, 170, 90)  # apart from the window behind it in the pictures
        self.compositor.native_window("ledge", geometry, colour=ledge_colour)

        def ledge():
            for part in filter(None, app.state()["ledges"].split(";")):
                left, right, y = (float(v) for v in part.split(","))
                if left < 960 < right:
                    return left, right, y
            return None
        # Where it was put: its frame's top there (or a title bar's height above it).
        def placed():
            found = ledge()
            return found if found and 480 <= found[2] <= 520 else None
        self.compositor.place_window("ledge", geometry, placed=placed)
        left, right, top = wait_until(placed, 10, "the window's top as a ledge where it was put")

        # Held still above it and let go, the ball lands on it and rests there.
        rest = app.point("ball")
        wt.hold_ball_up(self, app, rest)
        held = app.point("ball")
        above = (960, top - 250)
        for i in range(1, 21):
            self.input.move(held[0] + (above[0] - held[0]) * i / 20, held[1] + (above[1] - held[1]) * i / 20)
        harness.wait_hanging(app, above, (8, 30))
        self.input.send("release left")
        self.input.move(10, 10)
        app.wait_rest(timeout=40)
        ball = app.point("ball")
        shot = self.screenshot("ball-on-native-window")
        self.assertAlmostEqual(ball[1], top - 26, delta=3, msg=app.state()["ledges"])
        self.assertTrue(left < ball[0] < right, ball)
        self.assertGreater(shot.count(box_around(ball, 18), orange), 100, "the ball drawn on the window")
        self.assertTrue(near(shot.pixel(ball[0], top + 40), ledge_colour), "the window beneath it")

        # Moved by the compositor, the window takes the ball down with it, where the compositor
        # tells of moves.
        if not self.compositor.tells_window_moves:
            return
        lowered = (geometry[0], geometry[1] + 150, *geometry[2:])
        def lowered_ledge():
            found = ledge()
            return found if found and 630 <= found[2] <= 670 else None
        self.compositor.place_window("ledge", lowered, placed=lowered_ledge)
        left, right, top = wait_until(lowered_ledge, 5, "the ledge to follow the window")
        app.wait_rest(timeout=40)
        self.assertAlmostEqual(app.point("ball")[1], top - 26, delta=3)
        self.screenshot("ball-followed-the-native-window")

    def test_a_right_click_on_the_hoop_opens_the_menu_at_the_pointer_and_its_items_work(self):
        app = self.launch()
        app.wait_rest()
        x, y, w, h = app.rect("backboard")
        grip = (int(x + w / 2), int(y + h / 2))
        self.input.move(*grip)
        before = self.screenshot("before-menu")
        self.input.click("right")
        wait_until(lambda: app.state()["menuVisible"] == "1", 5, "the menu to open")
        mx, my, mw, mh = app.rect("menuRect")
        # At the pointer: its top-left corner there, moved left or up only as far as the screen needs.
        self.assertTrue(mx <= grip[0] <= mx + mw and my <= grip[1] <= my + mh, (grip, (mx, my, mw, mh)))
        self.assertTrue(mx == grip[0] or mx + mw == SCREEN[0], (grip, (mx, my, mw, mh)))
        self.assertTrue(my == grip[1] or my + mh == SCREEN[1], (grip, (mx, my, mw, mh)))
        wait_until(lambda: changed_box(before, self.screenshot("menu"), avoid=(*grip, 30)), 5, "the menu on screen")
        cx, cy, cw, ch = changed_box(before, self.screenshot("menu"), avoid=(*grip, 30))
        self.assertTrue(abs(cx - mx) <= 8 and abs(cy - my) <= 8 and abs(cw - mw) <= 8 and abs(ch - mh) <= 8,
                        ((cx, cy, cw, ch), (mx, my, mw, mh)))
        self.assertEqual(app.state()["dragging"], "none")

        # A click on an item chooses it: Always on Top off puts the toy below the window.
        item = next(i for i in app.menu() if i["title"] == "Always on Top")
        ix, iy, iw, ih = item["rect"]
        self.input.move(ix + iw // 2, iy + ih // 2)
        self.input.click()
        wait_until(lambda: app.state()["alwaysOnTop"] == "0", 5, "Always on Top off")
        self.assertEqual(app.state()["menuVisible"], "0")
        self.assertEqual(app.state()["layer"], "bottom")

        # Opened again, a press outside closes it and chooses nothing.
        app.trigger("Always on Top")
        wait_until(lambda: app.state()["layer"] == "top", 5, "the top layer")
        self.input.move(200, 200)
        wait_until(lambda: self.ball_drawn(app.point("ball"), "closed-menu"), 5, "the toy on top again")
        closed = self.screenshot("closed-menu")
        self.input.move(*grip)
        self.input.click("right")
        wait_until(lambda: app.state()["menuVisible"] == "1", 5, "the menu to open again")
        self.input.move(200, 200)
        self.input.click()
        wait_until(lambda: app.state()["menuVisible"] == "0", 5, "the menu to close")
        self.assertEqual(app.state()["alwaysOnTop"], "1")
        wait_until(lambda: changed_box(closed, self.screenshot("menu-closed"), avoid=(200, 200, 30)) is None, 5,
                   "the menu gone from the screen")

    def test_the_open_menu_takes_the_keys_and_gives_them_back_to_the_focused_window(self):
        """With the hoop's menu open the surface has the keyboard: Escape closes the menu, and each
        shortcut does what its item does; closed, a key reaches the window that has the focus."""
        app = self.launch()
        app.wait_rest()
        self.input.move(700, 450)
        self.input.click()  # the native window takes the keyboard
        app.wait_rest()
        def open_menu():
            # Once the toy is on screen again (KWin maps the surface anew when a menu closes), on
            # the backboard, wherever the last shortcut left it.
            wait_until(lambda: self.ball_drawn(app.point("ball"), "toy-shown"), 5, "the toy on screen")
            x, y, w, h = app.rect("backboard")
            self.input.move(int(x + w / 2), int(y + h / 2))
            self.input.click("right")
            wait_until(lambda: app.state()["menuVisible"] == "1", 5, "the menu to open")

        def keys():
            with open(self.native_log) as f:
                return [line.split()[1] for line in f if line.startswith("key ")]

        def chord(code):
            self.input.send("keydown ctrl")
            self.input.send(f"key {code}")
            self.input.send("keyup ctrl")

        typed = len(keys())
        open_menu()
        self.input.send("key escape")
        wait_until(lambda: app.state()["menuVisible"] == "0", 5, "Escape to close the menu")

        # Ctrl+F, Ctrl+S (evdev codes 33, 31): the hoop flips, the stand goes.
        for code, key, before in ((33, "flipped", app.state()["flipped"]), (31, "stand", app.state()["stand"])):
            open_menu()
            chord(code)
            wait_until(lambda: app.state()["menuVisible"] == "0", 5, "the shortcut to close the menu")
            wait_until(lambda: app.state()[key] != before, 5, f"the shortcut to change {key}")
        # Ctrl+R (19): the ball back where it starts, thrown away first (once it lies still: the
        # flipped hoop may have pushed it, and a press where it was a moment ago misses it).
        app.wait_rest()
        rest = app.point("ball")
        wt.hold_ball_up(self, app, rest)
        self.input.send("release left")
        wait_until(lambda: app.state()["dragging"] == "none", 5, "the release")
        wait_until(lambda: abs(app.point("ball")[0] - rest[0]) > 100, 5, "the ball thrown away")
        open_menu()
        chord(19)
        wait_until(lambda: app.state()["menuVisible"] == "0", 5, "Ctrl+R to close the menu")
        wait_until(lambda: abs(app.point("ball")[0] - rest[0]) < 30, 5, "the ball back where it starts")
        self.assertEqual(keys()[typed:], [], "a key meant for the menu reached the window")

        # Closed: keys are the focused window's again (Qt::Key_F), once the toy is back on screen
        # and the native window has been clicked where the toy is not.
        app.wait_rest()
        wait_until(lambda: self.ball_drawn(app.point("ball"), "toy-shown"), 5, "the toy on screen")
        self.input.move(SCREEN[0] // 2, 300)
        wait_until(lambda: app.state()["ignoresMouseEvents"] == "1", 5, "the toy to let clicks through")
        self.click_empty_spot(app, app.point("ball"))
        self.input.send("key 33")
        wait_until(lambda: keys()[typed:] == ["70"], 5, "the key on the native window")

        # Ctrl+Q quits, as its item does.
        open_menu()
        chord(16)
        self.assertEqual(app.wait_exit(), 0)

    def test_the_welcome_shows_on_the_first_run_and_can_be_dismissed(self):
        app = self.launch(on_top=False, first_run=True)
        wait_until(lambda: app.state()["welcome"] == "1", 10, "the welcome")
        # Always on Top first, so that the ball can be found.
        self.assertEqual(app.state()["alwaysOnTop"], "1")
        self.assertEqual(app.state()["layer"], "top")
        # No tray host runs in this session and no key reaches a layer surface: the menu and the
        # dribble are both right-clicks.
        self.assertEqual(app.state()["welcomeText"],
                         "Right-click the hoop for the menu \u2014 that is where the themes, Reset Ball and Quit live."
                         "\\n\\nDrag the hoop to move it. Click and drag the ball to fling it; hold it and "
                         "right-click to dribble.\\n\\nThe ball is floating above your windows so you can find it. "
                         "Turn off Always on Top in the menu to let it settle onto the desktop.")
        self.screenshot("welcome")
        # The new window has the keyboard: Return presses its one button.
        self.input.send("key return")
        wait_until(lambda: app.state()["welcome"] == "0", 5, "the welcome to close")
        self.assertIsNone(app.proc.poll(), "closing the welcome ended the program")

    def test_quit_leaves_no_surface(self):
        app = self.launch()
        app.wait_rest()
        ball = app.point("ball")
        x, y, w, h = app.rect("backboard")
        wait_until(lambda: self.ball_drawn(ball, "before-quit"), 5, "the ball drawn")
        app.trigger("Quit Swishy")
        self.assertEqual(app.wait_exit(), 0)
        shot = self.screenshot("after-quit")
        self.assertEqual(shot.count(box_around(ball, 18), orange), 0, "the ball is still on screen")
        self.assertTrue(near(shot.pixel(int(x + w / 2), int(y + h / 2)), TARGET_COLOUR), "the hoop is still on screen")


class ScaledSwishyTests(unittest.TestCase):
    """Swishy on an output at scale 2 (sway): a logical-size scene in device-pixel buffers."""

    @classmethod
    def setUpClass(cls):
        wt.start_session(cls, wt.ScaledSway)

    def test_the_scene_is_logical_its_pixels_are_device_pixels_and_the_ball_grabs(self):
        settings = self.compositor.settings_file()
        os.makedirs(os.path.dirname(settings), exist_ok=True)
        with open(settings, "w") as f:
            f.write('{"hasLaunchedBefore": true}')
        app = harness.App(self.compositor, 1, env={"SWISHY_BACKEND": "layer-shell"})
        self.addCleanup(app.stop)
        self.assertEqual(app.rect("window"), [0, 0, SCREEN[0] / 2, SCREEN[1] / 2])
        app.wait_rest()
        ball = app.point("ball")
        # Twice as large in device pixels, around twice its logical centre.
        shot = self.compositor.screenshot("scaled-ball")
        self.assertGreater(shot.count(box_around((2 * ball[0], 2 * ball[1]), 30), orange), 4 * 150)
        self.assertEqual(shot.count(box_around(ball, 20), orange), 0, "the ball drawn at its logical position")
        # Pointer positions are logical.
        self.input.move(*ball)
        self.input.send("press left")
        self.addCleanup(self.input.send, "release left")
        wait_until(lambda: app.state()["dragging"] == "ball", 5, "the grab")
        self.input.send("release left")
        wait_until(lambda: app.state()["dragging"] == "none", 5, "the release")


class TwoOutputSway(wt.Sway):
    outputs = 2


class TwoOutputSwishyTests(unittest.TestCase):
    """Swishy on sway with two outputs side by side (HEADLESS-1, then HEADLESS-2 from x 1920), a
    native window filling each: the Screen menu puts the layer surface on the chosen output, and
    clicks pass around the toy on both. The surface's positions are its output's, so global ones
    add the output's x."""

    OUTPUTS = {"HEADLESS-1": 0, "HEADLESS-2": SCREEN[0]}

    @classmethod
    def setUpClass(cls):
        wt.start_session(cls, TwoOutputSway)
        cls.input.send(f"extent {2 * SCREEN[0]} {SCREEN[1]}")
        cls.natives = {}
        for name, x in cls.OUTPUTS.items():
            cls.compositor.swaymsg("focus", "output", name)
            _, log = cls.compositor.native_window(f"native-{name}")
            cls.natives[name] = log
            shot = lambda: cls.compositor.screenshot(f"native-{name}")
            wait_until(lambda: near(shot().pixel(x + SCREEN[0] // 2, SCREEN[1] // 2), TARGET_COLOUR), 20,
                       f"the native window on {name}")

    def launch(self):
        app = wt.launch_swishy(self, env={"SWISHY_BACKEND": "layer-shell"})
        self.assertEqual(app.state()["surface"], "layer")
        app.trigger("Always on Top")
        wait_until(lambda: app.state()["layer"] == "top", 5, "the top layer")
        return app

    def screen_items(self, app):
        return {i["title"].split("/", 1)[1].split(" ")[0]: i["checked"] for i in app.menu("Screen")}

    def ball_drawn(self, at, name):
        return self.compositor.screenshot(name).count(box_around(at, 18), orange) > 100

    def on_output(self, app, name):
        """Puts the toy on the output through its Screen menu; returns the resting ball, global."""
        app.trigger(f"Screen/{name}")
        wait_until(lambda: app.state().get("screen") == name and app.state().get("mapped") == "1", 5,
                   f"the toy on {name}")
        self.assertEqual(self.screen_items(app)[name], True)
        self.input.move(10, 10)
        app.wait_rest()
        x, y = app.point("ball")
        return (x + self.OUTPUTS[name], y)

    def click_reaches_native(self, name, at):
        log = self.natives[name]
        before = len(presses(log))
        self.input.move(*at)
        self.input.click()
        wait_until(lambda: len(presses(log)) > before, 5, f"the press on the native window of {name}")
        press = presses(log)[-1]
        self.assertEqual([int(press[1]), int(press[2])], [at[0] - self.OUTPUTS[name], at[1]])

    def test_the_screen_menu_moves_the_surface_to_the_chosen_output(self):
        app = self.launch()
        self.assertEqual(self.screen_items(app), {"HEADLESS-1": True, "HEADLESS-2": False})
        first = self.on_output(app, "HEADLESS-1")
        wait_until(lambda: self.ball_drawn(first, "on-first-output"), 5, "the ball on the first output")

        second = self.on_output(app, "HEADLESS-2")
        self.assertGreater(second[0], SCREEN[0])
        wait_until(lambda: self.ball_drawn(second, "on-second-output"), 5, "the ball on the second output")
        shot = self.compositor.screenshot("on-second-output")
        self.assertEqual(shot.count(box_around(first, 18), orange), 0, "the ball is still on the first output")
        with open(self.compositor.settings_file()) as f:
            self.assertEqual(json.load(f)["screenName"], "HEADLESS-2")

        # A press on the ball there grabs it: the input region is the new surface's.
        self.input.move(*second)
        self.input.send("press left")
        self.addCleanup(self.input.send, "release left")
        wait_until(lambda: app.state()["dragging"] == "ball", 5, "the grab on the second output")
        self.input.send("release left")
        wait_until(lambda: app.state()["dragging"] == "none", 5, "the release")

    def test_clicks_pass_around_the_toy_on_both_outputs(self):
        app = self.launch()
        for name in self.OUTPUTS:
            with self.subTest(toy_on=name):
                self.on_output(app, name)
                # Beside the toy on its output, and on the other output.
                for output, x in self.OUTPUTS.items():
                    self.click_reaches_native(output, (x + SCREEN[0] // 2, 300))
                self.assertEqual(app.state()["dragging"], "none")


class SwayBarTrayTests(unittest.TestCase):
    """Swishy's tray icon in swaybar, which draws no menu of its own: a left and a right click on
    the icon open the toy's menu at the click, inside the toy's surface, and its items work there.
    The bar is at the bottom, so the surface still starts at the screen's (0, 0)."""

    @classmethod
    def setUpClass(cls):
        wt.start_session(cls, wt.SwayWithBar)
        cls.native, cls.native_log = cls.compositor.native_window("native")

    def icon(self):
        """The middle of the orange ball in the bar, or None."""
        shot = self.compositor.screenshot("bar")
        xs, ys = [], []
        for y in range(SCREEN[1] - 40, SCREEN[1], 2):
            for x in range(SCREEN[0] - 400, SCREEN[0], 2):
                if orange(shot.pixel(x, y)):
                    xs.append(x)
                    ys.append(y)
        return (sum(xs) // len(xs), sum(ys) // len(ys)) if len(xs) > 4 else None

    def test_a_click_on_the_tray_icon_opens_the_menu_at_the_click_and_its_items_work(self):
        app = wt.launch_swishy(self, env={"SWISHY_BACKEND": "layer-shell"})
        self.assertEqual(app.state()["surface"], "layer")
        app.wait_rest()
        wait_until(lambda: self.icon() is not None, 15, "the ball in swaybar's tray")
        at = self.icon()
        height = int(app.state()["window"].split(",")[3])
        for button in ("left", "right"):
            self.input.move(*at)
            self.input.click(button)
            wait_until(lambda: app.state()["menuVisible"] == "1", 5, f"a {button} click to open the menu")
            self.compositor.screenshot(f"tray-menu-{button}")
            mx, my, mw, mh = app.rect("menuRect")
            # At the click, moved inside the surface: the bar is below it.
            self.assertTrue(mx <= at[0] <= mx + mw or mx + mw == SCREEN[0], ((mx, my, mw, mh), at))
            self.assertEqual(my + mh, height, ((mx, my, mw, mh), at))
            self.input.send("key escape")
            wait_until(lambda: app.state()["menuVisible"] == "0", 5, "Escape to close it")

        # An item chosen there works: Flip Hoop.
        flipped = app.state()["flipped"]
        self.input.move(*at)
        self.input.click()
        wait_until(lambda: app.state()["menuVisible"] == "1", 5, "the menu again")
        item = next(i for i in app.menu() if i["title"] == "Flip Hoop")
        ix, iy, iw, ih = item["rect"]
        self.input.move(ix + iw // 2, iy + ih // 2)
        self.input.click()
        wait_until(lambda: app.state()["flipped"] != flipped, 5, "the hoop flipped")
        self.assertEqual(app.state()["menuVisible"], "0")


class SwaySwishyTests(SwishyOnLayerShell, unittest.TestCase):
    compositor_class = wt.Sway


class KWinSwishyTests(SwishyOnLayerShell, unittest.TestCase):
    compositor_class = wt.KWin


if __name__ == "__main__":
    # The harness's main re-runs the file it names as the unprivileged user (sway refuses root):
    # this one.
    wt.__file__ = os.path.abspath(__file__)
    sys.exit(wt.main())
