#!/usr/bin/env python3
"""Measures what Swishy costs in a Wayland session, on each of its paths beside today's X11 one
(--backend=x11) in the same run: headless sway (with XWayland) with Swishy on its layer-shell path,
or, with --compositor mutter, headless mutter 43 (GNOME's compositor, no layer shell) with Swishy on
its piece windows (--backend=x11-pieces).

The session, the virtual pointer kept connected and the unprivileged re-run (sway refuses root)
are the Wayland e2e suite's (tests/wayland/wayland_test.py); the /proc readings are measure.py's.
For each path, each scenario is read over a fixed window (20 s by default):

  idle     the pointer parked on empty desktop, still, from the moment the scene has paused with
           the ball at rest (asked through the test control socket)
  active   cycles of: the pointer goes to the ball, presses, drags it in circles above the floor
           for 4 s (60 moves a second), lets go, then 2.5 s of flying and bouncing

Columns: the program's CPU share of one core (schedstat), its context switches per second
(roughly its wakeups), and the compositor's CPU share (its cost of the program's frames and of
the injected input).

    bench/measure_wayland.py --swishy PATH --click-target PATH --input PATH --layer-disc PATH
                             [--window S] [--compositor sway|mutter] [--threads]

--threads also prints the program's wakeups and CPU per thread (threads of one name summed).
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
THREADS_KEY = "SWISHY_MEASURE_THREADS"  # --threads
PARK = (960, 300)


# Per compositor: its class in the harness, its own process's name and the paths measured.
COMPOSITORS = {
    "sway": (wt.Sway, "sway", ("layer-shell", "x11")),
    "mutter": (wt.Mutter, "mutter", ("x11-pieces", "x11")),
}


def own_option(name, default):
    """--NAME VALUE, taken off the command line (the harness knows no such option) and kept in the
    environment for the unprivileged re-run."""
    key = "SWISHY_MEASURE_" + name.upper()
    if "--" + name in sys.argv:
        i = sys.argv.index("--" + name)
        os.environ[key] = sys.argv[i + 1]
        del sys.argv[i:i + 2]
    return os.environ.get(key, default)


def window_seconds():
    return float(own_option("window", WINDOW))


def server_pid(compositor, name):
    """The compositor's own process: the first process named `name` among the session's first
    process and its descendants (mutter runs under dbus-run-session)."""
    queue = [compositor.procs[0].pid]
    while queue:
        pid = queue.pop(0)
        try:
            with open(f"/proc/{pid}/comm") as f:
                if f.read().strip() == name:
                    return pid
            for task in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{task}/children") as f:
                    queue += [int(c) for c in f.read().split()]
        except OSError:
            continue
    raise AssertionError(f"no process named {name} in the session")


class WaylandCost(unittest.TestCase):
    """Not a test: one run of the measurements, printed as a table."""

    @classmethod
    def setUpClass(cls):
        compositor_class, name, cls.backends = COMPOSITORS[own_option("compositor", "sway")]
        wt.start_session(cls, compositor_class)
        cls.server = server_pid(cls.compositor, name)

    def launch(self, backend):
        app = wt.launch_swishy(self, env={"SWISHY_BACKEND": backend})
        app.trigger("Always on Top")
        wait_until(lambda: app.state()["alwaysOnTop"] == "1", 5, "Always on Top")
        return app

    def measure(self, pids, drive, seconds):
        before = [measure.Usage(pid) for pid in pids]
        drive(time.monotonic() + seconds)
        after = [measure.Usage(pid) for pid in pids]
        # Each process's share, and the program's (the first) per thread.
        return [measure.share(b, a) for b, a in zip(before, after)], measure.thread_shares(before[0], after[0])

    def idle(self, app, seconds):
        self.input.move(*PARK)
        app.wait_rest()
        # A window of still time: what the program does when nothing happens.
        return self.measure([app.proc.pid, self.server], lambda end: time.sleep(seconds), seconds)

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
        return self.measure([app.proc.pid, self.server], drive, seconds)

    def test_costs(self):
        seconds = window_seconds.value
        rows = []
        threads = []
        for backend in self.backends:
            app = self.launch(backend)
            for name, scenario in (("idle", self.idle), ("active", self.active)):
                ((cpu, wakes, ticks), (server, _, _)), per_thread = scenario(app, seconds)
                rows.append((backend, name, cpu, wakes, ticks, server))
                threads.append((backend, name, per_thread))
            app.stop()
        name = self.compositor.name
        print(f"\n{name} headless, {seconds:.0f} s windows", file=sys.stderr)
        print(f"{'path':12} {'scenario':8} {'cpu%':>7} {'wake/s':>8} {'tick%':>7} {name + '%':>7}", file=sys.stderr)
        for backend, scenario, cpu, wakes, ticks, server in rows:
            print(f"{backend:12} {scenario:8} {cpu:7.3f} {wakes:8.1f} {ticks:7.2f} {server:7.2f}", file=sys.stderr)
        for backend, scenario, shares in threads if os.environ.get(THREADS_KEY) == "1" else ():
            print(f"\n{backend} {scenario}, per thread: {'cpu%':>7} {'wake/s':>8}", file=sys.stderr)
            for thread, (count, cpu, wakes) in shares:
                label = f"{thread} x{count}" if count > 1 else thread
                print(f"  {label:28} {cpu:7.3f} {wakes:8.1f}", file=sys.stderr)


if __name__ == "__main__":
    if "--threads" in sys.argv:  # a flag, kept in the environment for the unprivileged re-run
        sys.argv.remove("--threads")
        os.environ[THREADS_KEY] = "1"
    window_seconds.value = window_seconds()
    own_option("compositor", "sway")  # off the command line before the harness parses it
    # The harness re-runs the file it names as the unprivileged user: this one.
    wt.__file__ = os.path.abspath(__file__)
    sys.exit(wt.main())
