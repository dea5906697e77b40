#!/usr/bin/env python3
"""Measures what Swishy costs in a Wayland session: headless sway (with XWayland), Swishy on its
layer-shell path and, beside it in the same run, through XWayland (--backend=x11).

The session, the virtual pointer kept connected and the unprivileged re-run (sway refuses root)
are the Wayland e2e suite's (tests/wayland/wayland_test.py); the /proc readings are measure.py's.
For each path, each scenario is read over a fixed window (20 s by default):

  idle     the pointer parked on empty desktop, still, from the moment the scene has paused with
           the ball at rest (asked through the test control socket)
  active   cycles of: the pointer goes to the ball, presses, drags it in circles above the floor
           for 4 s (60 moves a second), lets go, then 2.5 s of flying and bouncing

Columns: the program's CPU share of one core (schedstat), its context switches per second
(roughly its wakeups), and sway's CPU share (the compositor's cost of the program's frames and
of the injected input).

    bench/measure_wayland.py --swishy PATH --click-target PATH --input PATH --layer-disc PATH
                             [--window S]
"""

import math
import os
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "wayland"))
import wayland_test as wt  # noqa: E402  (sway, the input device, the re-run as an unprivileged user)
import measure  # noqa: E402  (Usage, share)
from e2e_test import wait_until  # noqa: E402

WINDOW = 20.0
PARK = (960, 300)


def window_seconds():
    """--window S, taken off the command line (the harness knows no such option) and kept in the
    environment for the unprivileged re-run."""
    if "--window" in sys.argv:
        i = sys.argv.index("--window")
        os.environ["SWISHY_MEASURE_WINDOW"] = sys.argv[i + 1]
        del sys.argv[i:i + 2]
    return float(os.environ.get("SWISHY_MEASURE_WINDOW", WINDOW))


class WaylandCost(unittest.TestCase):
    """Not a test: one run of the measurements, printed as a table."""

    @classmethod
    def setUpClass(cls):
        wt.start_session(cls, wt.Sway)

    def launch(self, backend):
        self.compositor.counter += 1
        settings = self.compositor.settings_file()
        os.makedirs(os.path.dirname(settings), exist_ok=True)
        with open(settings, "w") as f:
            f.write('{"hasLaunchedBefore": true}')
        app = wt.harness.App(self.compositor, self.compositor.counter, env={"SWISHY_BACKEND": backend})
        self.addCleanup(app.stop)
        app.trigger("Always on Top")
        wait_until(lambda: app.state()["alwaysOnTop"] == "1", 5, "Always on Top")
        return app

    def measure(self, pids, drive, seconds):
        before = [measure.Usage(pid) for pid in pids]
        drive(time.monotonic() + seconds)
        after = [measure.Usage(pid) for pid in pids]
        return [measure.share(b, a) for b, a in zip(before, after)]

    def idle(self, app, seconds):
        self.input.move(*PARK)
        app.wait_rest()
        # A window of still time: what the program does when nothing happens.
        return self.measure([app.proc.pid, self.compositor.procs[0].pid], lambda end: time.sleep(seconds), seconds)

    def active(self, app, seconds):
        def drive(end):
            while time.monotonic() < end:
                bx, by = app.point("ball")
                self.input.move(bx, by)
                self.input.send("press left")
                centre = (bx, min(by, 900) - 300)
                start = time.monotonic()
                i = 0
                while time.monotonic() - start < 4 and time.monotonic() < end:
                    i += 1
                    angle = i / 60 * 2 * math.pi
                    self.input.move(centre[0] + 150 * math.cos(angle), centre[1] + 150 * math.sin(angle))
                    time.sleep(max(0.0, start + i / 60 - time.monotonic()))
                self.input.send("release left")
                self.input.move(*PARK)
                time.sleep(max(0.0, min(2.5, end - time.monotonic())))
        return self.measure([app.proc.pid, self.compositor.procs[0].pid], drive, seconds)

    def test_costs(self):
        seconds = window_seconds.value
        rows = []
        for backend in ("layer-shell", "x11"):
            app = self.launch(backend)
            for name, scenario in (("idle", self.idle), ("active", self.active)):
                (cpu, wakes, ticks), (sway, _, _) = scenario(app, seconds)
                rows.append((backend, name, cpu, wakes, ticks, sway))
            app.stop()
        print(f"\nsway 1.7 headless, {seconds:.0f} s windows", file=sys.stderr)
        print(f"{'path':12} {'scenario':8} {'cpu%':>7} {'wake/s':>8} {'tick%':>7} {'sway%':>7}", file=sys.stderr)
        for backend, name, cpu, wakes, ticks, sway in rows:
            print(f"{backend:12} {name:8} {cpu:7.3f} {wakes:8.1f} {ticks:7.2f} {sway:7.2f}", file=sys.stderr)


if __name__ == "__main__":
    window_seconds.value = window_seconds()
    # The harness re-runs the file it names as the unprivileged user: this one.
    wt.__file__ = os.path.abspath(__file__)
    sys.exit(wt.main())
