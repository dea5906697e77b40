#!/usr/bin/env python3
"""Runs the real `swishy --replay` binary on small scripts: defaults on a first start, settings
written and restored across chained runs, damaged settings, and refused scripts."""

import json
import math
import os
import subprocess
import sys
import tempfile
import unittest

SWISHY = os.environ.get("SWISHY_BIN", "swishy")


class Run:
    def __init__(self, proc):
        self.status = proc.returncode
        self.stdout = proc.stdout
        self.stderr = proc.stderr
        self.states = [json.loads(l) for l in proc.stdout.splitlines() if l.startswith("{")]
        self.scores = [int(l.split()[1]) for l in proc.stdout.splitlines() if l.startswith("score ")]


class ReplayCli(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.config = os.path.join(self.tmp.name, "config")
        self.settings = os.path.join(self.config, "swishy", "settings.json")

    def tearDown(self):
        self.tmp.cleanup()

    def replay(self, script, env_extra=None):
        env = dict(os.environ)
        env["XDG_CONFIG_HOME"] = self.config
        env.pop("SWISHY_SNAPSHOT", None)
        env.update(env_extra or {})
        proc = subprocess.run([SWISHY, "--replay", "-"], input=script, capture_output=True, text=True,
                              env=env, cwd=self.tmp.name, timeout=120)
        return Run(proc)

    def write_settings(self, text):
        os.makedirs(os.path.dirname(self.settings), exist_ok=True)
        with open(self.settings, "w") as f:
            f.write(text)

    def read_settings(self):
        with open(self.settings) as f:
            return json.load(f)

    def test_first_start_defaults(self):
        r = self.replay("frames 1\nstate\n")
        self.assertEqual(r.status, 0, r.stderr)
        self.assertEqual(r.stderr, "")
        s = r.states[0]
        self.assertAlmostEqual(s["hoop"]["x"], 1920 - 0.435 * 520 - 70, delta=0.01)
        self.assertAlmostEqual(s["hoop"]["y"], 0, delta=0.01)
        self.assertAlmostEqual(s["ball"]["x"], 420, delta=0.01)
        self.assertAlmostEqual(s["ball"]["y"], 28, delta=0.5)
        self.assertEqual((s["theme"], s["air"], s["hoop"]["stand"], s["hoop"]["flipped"]),
                         ("sor", "medium", True, False))
        self.assertFalse(os.path.exists(self.settings), "the default placement is not saved")

    def test_ball_comes_to_rest_and_the_view_pauses(self):
        r = self.replay("frames 300\nstate\nframes 200\nstate\n")
        self.assertEqual(r.status, 0, r.stderr)
        rest, later = r.states
        self.assertLess(abs(rest["ball"]["y"] - 26), 2.0)
        self.assertLess(math.hypot(rest["ball"]["vx"], rest["ball"]["vy"]), 6)
        self.assertTrue(later["paused"])

    def test_small_scene_gives_a_smaller_hoop(self):
        r = self.replay("size 1000 850\nstate\n")
        self.assertAlmostEqual(r.states[0]["hoop"]["h"], 442, delta=1e-9)
        # Never so small that the ball (52 wide) cannot drop through the net's bottom.
        r = self.replay("size 1000 600\nstate\n")
        self.assertAlmostEqual(r.states[0]["hoop"]["h"], 60 / (0.7 * 0.475 * 0.435), delta=1e-9)

    def test_theme_is_saved_once_and_restored_by_the_next_run(self):
        r = self.replay("theme gameboy\nstate\n")
        self.assertEqual(r.status, 0, r.stderr)
        self.assertEqual(self.read_settings()["themeID"], "gameboy")
        inode = os.stat(self.settings).st_ino
        r = self.replay("state\ntheme gameboy\n")
        self.assertEqual(r.states[0]["theme"], "gameboy")
        self.assertEqual(os.stat(self.settings).st_ino, inode, "choosing the current theme writes nothing")
        r = self.replay("theme Classic\nstate\n")
        self.assertEqual(r.states[0]["theme"], "sor")
        self.assertEqual(self.read_settings()["themeID"], "sor")

    def test_stored_placement_is_clamped_but_not_written_back(self):
        self.write_settings('{"hoopOriginX": 1e9, "hoopOriginY": 0, "showStand": "no"}')
        r = self.replay("state\n")
        hoop = r.states[0]["hoop"]
        self.assertLess(hoop["x"], 1920)
        self.assertTrue(hoop["stand"], "a string under showStand reads as missing: stand shown")
        self.assertEqual(self.read_settings()["hoopOriginX"], 1e9)

    def test_a_screen_that_shrinks_for_a_moment_leaves_the_hoops_place_alone(self):
        # The backboard's middle at the default place is (1759.4, 434.2): dragged 559 to the left.
        r = self.replay("size 1920 1080\npress 1759.4 434.2\ndrag 1200.4 434.2\nrelease 1200.4 434.2\nstate\n")
        self.assertEqual(r.status, 0, r.stderr)
        self.assertAlmostEqual(r.states[0]["hoop"]["x"], 1064.8, delta=1e-9)
        self.assertAlmostEqual(self.read_settings()["hoopOriginX"], 1064.8, delta=1e-9)
        before = (os.stat(self.settings).st_ino, self.read_settings())

        # Restored, shrunk and grown again: drawn inside the small screen, then back in place.
        r = self.replay("state\nsize 400 300\nstate\nframes 5\nsize 1920 1080\nstate\n")
        self.assertEqual(r.status, 0, r.stderr)
        full, small, grown = (s["hoop"] for s in r.states)
        self.assertAlmostEqual(full["x"], 1064.8, delta=1e-9)
        self.assertAlmostEqual(small["x"], 219.9, delta=0.05)
        self.assertAlmostEqual(grown["x"], 1064.8, delta=1e-9)
        self.assertEqual(grown["y"], full["y"])
        self.assertEqual((os.stat(self.settings).st_ino, self.read_settings()), before,
                         "a size change writes nothing")

        # A save while the screen is small writes the dragged place, not the drawn one.
        r = self.replay("size 400 300\nair high\nstate\n")
        self.assertAlmostEqual(r.states[0]["hoop"]["x"], 219.9, delta=0.05)
        self.assertEqual(self.read_settings()["airModeID"], "high")
        self.assertAlmostEqual(self.read_settings()["hoopOriginX"], 1064.8, delta=1e-9)

    def test_non_finite_stored_origin_places_the_hoop_by_default(self):
        for text in ('{"hoopOriginX": 1e999, "hoopOriginY": 0}', '{"hoopOriginX": 5, "hoopOriginY": -1e999}'):
            with self.subTest(text=text):
                self.write_settings(text)
                r = self.replay("state\n")
                self.assertEqual(r.status, 0, r.stderr)
                self.assertAlmostEqual(r.states[0]["hoop"]["x"], 1623.8, delta=0.01)

    def test_net_swings_with_the_ball_and_settles_dead(self):
        carry = ("frames 30\npointer 420 27\npress 420 27\ndrag 600 250\nframes 20\ndrag 900 450\n"
                 "frames 20\ndrag 1200 520\nframes 20\ndrag 1500 500\nframes 20\ndrag 1688 470\nframes 90\n"
                 "state\nrelease 1688 470\n")
        r = self.replay(carry + "frames 4\nstate\n" * 60 + "frames 600\nstate\nframes 60\nstate\n")
        self.assertEqual(r.status, 0, r.stderr)
        self.assertEqual(r.scores, [1])
        rest = r.states[0]["net"]
        lower = range(4 * 7, 6 * 7)  # the two bottom rows
        moved = max(math.dist(s["net"][i], rest[i]) for s in r.states[1:-2] for i in lower)
        self.assertGreater(moved, 10, "the ball passing through pushes the lower rows aside")
        settled, second_later = r.states[-2]["net"], r.states[-1]["net"]
        self.assertLess(max(math.dist(settled[i], rest[i]) for i in range(42)), 2.0, "back to its hanging shape")
        self.assertLess(max(math.dist(a, b) for a, b in zip(settled, second_later)), 0.01, "stopped dead")

    def demo(self):
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "demo", "basket.replay")) as f:
            return "".join(line for line in f if not line.startswith("snapshot"))

    def test_windows_placed_with_bounce_on_windows_off_change_no_state_line(self):
        plain = self.replay(self.demo())
        self.assertEqual(plain.status, 0, plain.stderr)
        # The ball's whole way crosses these windows' tops; with the option off they are nothing.
        windows = "window 300 0 600 400\nwindow 1000 200 500 300\nwindow 1500 0 300 350\n"
        placed = self.replay(windows + self.demo() + "windows clear\nstate\n")
        self.assertEqual(placed.status, 0, placed.stderr)
        self.assertEqual(placed.stdout.splitlines()[:len(plain.stdout.splitlines())], plain.stdout.splitlines())
        self.assertNotIn("ledges", placed.stdout)
        self.assertFalse(os.path.exists(self.settings) and "bounceOnWindows" in self.read_settings())

    def test_bounce_on_windows_the_ball_rests_on_a_window_and_the_choice_is_kept(self):
        r = self.replay("bounce-on-windows\nwindow 200 0 600 500\nwindow 500 450 600 100\n"
                        "pointer 420 27\npress 420 27\ndrag 350 800\nframes 60\nrelease 350 800\nframes 400\nstate\n")
        self.assertEqual(r.status, 0, r.stderr)
        s = r.states[-1]
        # The lower window's top, less the part the upper one covers; the upper one's whole top.
        self.assertEqual(s["ledges"], [[200, 500, 500], [500, 1100, 550]])
        self.assertTrue(s["paused"])
        self.assertAlmostEqual(s["ball"]["y"], 526, delta=1.5)
        self.assertTrue(self.read_settings()["bounceOnWindows"])
        # The next run starts with it on; the windows are the script's to place.
        again = self.replay("frames 1\nstate\n")
        self.assertEqual(again.states[0]["ledges"], [])

    def test_malformed_script_file_runs_nothing(self):
        script = os.path.join(self.tmp.name, "bad.replay")
        with open(script, "w") as f:
            f.write("theme noir\nstate\nframes x\nstate\n")
        env = dict(os.environ, XDG_CONFIG_HOME=self.config)
        proc = subprocess.run([SWISHY, "--replay", script], capture_output=True, text=True, env=env,
                              cwd=self.tmp.name, timeout=120)
        self.assertEqual(proc.returncode, 2)
        self.assertIn("line 3", proc.stderr)
        self.assertEqual(proc.stdout, "")
        self.assertFalse(os.path.exists(self.settings))

    def test_standard_input_runs_up_to_the_bad_line(self):
        r = self.replay("theme noir\nstate\nframes x\nstate\n")
        self.assertEqual(r.status, 2)
        self.assertIn("line 3", r.stderr)
        self.assertEqual([s["theme"] for s in r.states], ["noir"], "the lines before it ran, none after")

    def test_unreadable_script_file(self):
        proc = subprocess.run([SWISHY, "--replay", os.path.join(self.tmp.name, "missing.replay")],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(proc.returncode, 2)
        self.assertIn("missing.replay", proc.stderr)

    def test_snapshot_writes_a_png(self):
        r = self.replay("frames 2\nsnapshot shot.png\n")
        self.assertEqual(r.status, 0, r.stderr)
        with open(os.path.join(self.tmp.name, "shot.png"), "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1].startswith("--swishy="):
        SWISHY = sys.argv.pop(1).split("=", 1)[1]
    unittest.main(verbosity=2)
