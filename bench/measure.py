#!/usr/bin/env python3
"""Measures what a desktop toy costs: Swishy, or a peer such as oneko, on a real X desktop.

It starts the end-to-end suite's desktop (Xvfb 1920x1080, openbox, picom with the xrender
backend, tint2; a throwaway $HOME and XDG folders, no session bus), starts each program in turn
and, for each scenario, reads /proc before and after a fixed window (20 s by default):

  cpu%     the program's CPU time as a share of one core: the run time of all its threads from
           /proc/PID/task/*/schedstat (nanoseconds)
  tick%    the same from utime + stime in /proc/PID/stat (10 ms ticks: a cross-check)
  wake/s   context switches per second, voluntary + involuntary, summed over its threads:
           roughly how often it wakes up
  rss MB   resident memory at the end of the window
  X%       the X server's CPU share (Xvfb), including the work of the injected input
  comp%    the compositor's CPU share (picom)

Scenarios:
  idle     the pointer parked on empty desktop, still; for Swishy the window starts only once
           the scene has paused with the ball at rest (asked through its test control socket)
  active   cycles of: the pointer goes to the ball, presses, drags it in circles above the rim for
           4 s (60 moves a second), lets go on the way down (the ball drops through the hoop and
           the net swings), then 2.5 s of flying and bouncing. A peer gets the same pointer path
           (its ball position is a fixed point)

The program `none` measures the desktop alone under the same scenarios: the cost of the
desktop and of the injected input by itself.

    bench/measure.py [--swishy PATH] [--window S] [--tsv FILE] [--label TEXT]
                     [--scenarios idle,active] [--windows N] [PROGRAM ...]
    bench/measure.py --threads ...      also each window's CPU and wakeups per thread of the program
    bench/measure.py --startup N        first-frame times of N starts, each beside a start of the
                                        floor probe (a Qt window showing one picture)
    bench/measure.py --soak SECONDS     varied play for SECONDS, resident memory every 15 s (total,
                                        shared libraries, the program's own), and a summary at the
                                        start, after one minute and after ten (when it runs that long)

The soak's play is varied, because memory that grows only with some commands hides from a fling
loop: in turn a fling through the hoop, a hoop drag across the screen and back, three bounces
under the pointer, the menu opened on the hoop and closed, and the next theme and air mode
(through the test control's menu triggers, so every theme and air mode comes round).

With --windows N, N ordinary windows stand in two rows across the upper half of the screen
throughout (the e2e suite's click target); the program `bounce` is the Swishy build with Bounce on
Windows on, so `swishy bounce --windows 10` compares the option off and on in one run.

PROGRAM is `swishy` (the default), `bounce`, `none`, NAME=PATH for another Swishy executable (say, a build
from before a change, shown as NAME), or any command line of a peer, e.g. `oneko`.
"""

import argparse
import math
import datetime
import glob
import os
import re
import shlex
import shutil
import socket
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import e2e_test as e2e  # noqa: E402  the desktop harness: Session, spawn, wait_until

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
PARK = (960, 300)         # empty desktop, away from the ball and the hoop
PEER_BALL = (1300, 900)   # where a peer's "ball" is taken to be
PROFILE = None            # --profile: perf data files start with this
PROFILE_EVENT = "cpu-clock"  # --profile-event: what perf records (say, sched:sched_switch for where it sleeps)
THREADS = False           # --threads: each window's CPU and wakeups per thread of the program


# ---- /proc ------------------------------------------------------------------------------------

def _read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return ""


class Usage:
    """One reading of a process's counters."""

    def __init__(self, pid):
        self.when = time.monotonic()
        self.run_ns = 0
        self.switches = 0
        self.threads = {}  # thread id -> [name, run ns, switches]
        for task in glob.glob(f"/proc/{pid}/task/*"):
            thread = [_read(task + "/comm").strip() or "?", 0, 0]
            fields = _read(task + "/schedstat").split()
            if fields:
                thread[1] = int(fields[0])
            status = _read(task + "/status")
            for key in ("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches"):
                m = re.search(rf"^{key}:\s+(\d+)", status, re.M)
                if m:
                    thread[2] += int(m.group(1))
            self.run_ns += thread[1]
            self.switches += thread[2]
            self.threads[os.path.basename(task)] = thread
        stat = _read(f"/proc/{pid}/stat")
        # The command name may hold spaces: count fields after its closing parenthesis.
        rest = stat[stat.rfind(")") + 2:].split() if stat else []
        self.ticks = int(rest[11]) + int(rest[12]) if len(rest) > 12 else 0  # utime + stime
        m = re.search(r"^VmRSS:\s+(\d+)", _read(f"/proc/{pid}/status"), re.M)
        self.rss_kb = int(m.group(1)) if m else 0


def thread_shares(before, after):
    """Per thread name (threads of one name summed, with their count): CPU share of one core (%) and
    wakeups per second over the window; threads started during it count from zero."""
    seconds = after.when - before.when
    rows = {}
    for tid, (name, run_ns, switches) in after.threads.items():
        _, run0, switches0 = before.threads.get(tid, (name, 0, 0))
        row = rows.setdefault(name, [0, 0.0, 0.0])
        row[0] += 1
        row[1] += 100.0 * (run_ns - run0) / 1e9 / seconds
        row[2] += (switches - switches0) / seconds
    return sorted(rows.items(), key=lambda item: -item[1][2])


def share(before, after):
    """CPU share of one core (%), wakeups per second, ticks-based share (%)."""
    seconds = after.when - before.when
    return (100.0 * (after.run_ns - before.run_ns) / 1e9 / seconds,
            (after.switches - before.switches) / seconds,
            100.0 * (after.ticks - before.ticks) / CLOCK_TICKS / seconds)


# ---- The programs -----------------------------------------------------------------------------

class Program:
    """A program under measurement on the session's desktop."""

    def __init__(self, session, name, argv, env=None):
        self.session, self.name = session, name
        self.control_path = None
        self.proc = None
        if argv:
            out = open(session.log(f"{name}-{len(session.procs)}"), "wb")
            self.started = time.monotonic()
            self.proc = subprocess.Popen(argv, env=dict(session.env, **(env or {})), stdout=out, stderr=out,
                                         stdin=subprocess.DEVNULL, start_new_session=True)
            out.close()
            e2e._live_processes.append(self.proc)

    @property
    def pid(self):
        return self.proc.pid if self.proc else None

    def ball(self):
        return PEER_BALL

    def hoop_target(self):
        return (PEER_BALL[0] - 300, PEER_BALL[1] - 400)

    def wait_idle(self):
        time.sleep(5)  # a peer settles on its own (oneko's cat reaches the pointer and sleeps)

    def stop(self):
        if self.proc:
            e2e._stop_process(self.proc)
            if self.proc in e2e._live_processes:
                e2e._live_processes.remove(self.proc)


class Swishy(Program):
    def __init__(self, session, path, env=None, bounce_on_windows=False):
        control = os.path.join(session.dir, f"measure-{time.monotonic_ns()}.sock")
        # Not the first run: no welcome, the overlay at the desktop level; Bounce on Windows as asked.
        settings = session.settings_file()
        os.makedirs(os.path.dirname(settings), exist_ok=True)
        with open(settings, "w") as f:
            f.write('{"hasLaunchedBefore": true, "bounceOnWindows": %s}\n' % ("true" if bounce_on_windows else "false"))
        super().__init__(session, "swishy", [path], dict(env or {}, SWISHY_TEST_CONTROL=control))
        self.control_path = control
        e2e.wait_until(lambda: self.proc.poll() is not None or self._state().get("mapped") == "1", 20,
                       "Swishy's window")
        if self.proc.poll() is not None:
            raise RuntimeError(f"Swishy ended early with status {self.proc.returncode}")

    def _state(self):
        try:
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
                s.settimeout(5)
                s.connect(self.control_path)
                s.sendall(b"state\n")
                data = b""
                while chunk := s.recv(65536):
                    data += chunk
            return dict(line.split("=", 1) for line in data.decode().splitlines() if "=" in line)
        except OSError:
            return {}

    def ball(self):
        x, y = self._state()["ball"].split(",")[:2]
        return float(x), float(y)

    def command(self, line):
        """One test-control command; its answer ("" when the socket fails)."""
        try:
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
                s.settimeout(5)
                s.connect(self.control_path)
                s.sendall(line.encode() + b"\n")
                data = b""
                while chunk := s.recv(65536):
                    data += chunk
            return data.decode()
        except OSError:
            return ""

    def rect(self, key):
        return [float(v) for v in self._state()[key].split(",")]

    def hoop_target(self):
        sx, sy, sw, _ = (float(v) for v in self._state()["sensor"].split(","))
        return sx + sw / 2, sy

    def wait_idle(self):
        e2e.wait_until(lambda: self._state().get("paused") == "1", 30, "the ball to rest", interval=0.25)
        time.sleep(1.0)  # a quiet second after the pause: the trackers settle


def start_program(session, spec, swishy_path):
    if spec == "swishy":
        return Swishy(session, swishy_path)
    if spec == "bounce":  # the same build with Bounce on Windows on
        program = Swishy(session, swishy_path, bounce_on_windows=True)
        program.name = "bounce"
        return program
    name, sep, path = spec.partition("=")
    if sep and os.path.isfile(path):  # NAME=PATH: another Swishy build, say the one before a change
        program = Swishy(session, os.path.abspath(path))
        program.name = name
        return program
    if spec == "none":
        return Program(session, "none", None)
    argv = shlex.split(spec)
    if not shutil.which(argv[0]) and os.path.exists(os.path.join("/usr/games", argv[0])):
        argv[0] = os.path.join("/usr/games", argv[0])
    return Program(session, os.path.basename(argv[0]), argv)


# ---- The scenarios ----------------------------------------------------------------------------

def xdotool(session, *args):
    subprocess.run(["xdotool", *[str(a) for a in args]], env=session.env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)


def play_cycle(session, program, stop_at):
    """One grab, circles, drop and flight; returns early when the window ends."""
    bx, by = program.ball()
    tx, ty = program.hoop_target()
    cx, cy, radius = tx, ty - 260, 140
    # Onto the ball and press; then 4 s of circles above the rim, 60 moves a second.
    path = ["mousemove", int(bx), int(by), "sleep", "0.1", "mousedown", "1"]
    steps = 240
    start_angle = math.atan2(by - cy, bx - cx)
    for i in range(1, steps + 1):
        a = start_angle + 2 * math.pi * 2.5 * i / steps
        r = radius * min(1.0, i / 30)  # spiral out from the ball's side into the circle
        x = cx + r * math.cos(a) if i >= 30 else bx + (cx + radius * math.cos(a) - bx) * i / 30
        y = cy + r * math.sin(a) if i >= 30 else by + (cy + radius * math.sin(a) - by) * i / 30
        path += ["mousemove", int(x), int(y), "sleep", "0.0166"]
    # Over the rim, then down fast and let go: the ball drops through the net.
    path += ["mousemove", int(tx), int(ty - 200), "sleep", "0.3",
             "mousemove", int(tx), int(ty - 120), "sleep", "0.0166",
             "mousemove", int(tx), int(ty - 60), "mouseup", "1",
             "mousemove", *PARK]
    try:
        xdotool(session, *path)
    finally:
        subprocess.run(["xdotool", "mouseup", "1"], env=session.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    time.sleep(max(0.0, min(2.5, stop_at - time.monotonic())))


THEME_TITLES = ["Game Boy", "Noir", "Vaporwave", "Blueprint", "Classic"]
AIR_TITLES = ["Low Air Resistance", "High Air Resistance", "Medium Air Resistance"]


def varied_cycle(session, program, stop_at, turn):
    """One round of the soak's varied play (see the module's help): a fling, a hoop drag, bounces,
    the menu opened and closed, then the next theme and air mode."""
    play_cycle(session, program, stop_at)
    # The hoop: grabbed by its backboard, dragged 300 px sideways and back, let go.
    x, y, w, h = program.rect("backboard")
    gx, gy = int(x + w / 2), int(y + h / 2)
    side = -1 if gx > 960 else 1
    path = ["mousemove", gx, gy, "sleep", "0.1", "mousedown", "1"]
    for i in list(range(1, 31)) + list(range(29, -1, -1)):
        path += ["mousemove", gx + side * 10 * i, gy, "sleep", "0.0166"]
    path += ["mouseup", "1", "mousemove", *PARK]
    try:
        xdotool(session, *path)
    finally:
        subprocess.run(["xdotool", "mouseup", "1"], env=session.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    # Three bounces under the pointer: Space, the secondary button, Space.
    time.sleep(1.0)
    bx, by = program.ball()
    xdotool(session, "mousemove", int(bx), int(by), "sleep", "0.2", "key", "space", "sleep", "0.6",
            "mousemove", int(bx), int(by), "click", "3", "sleep", "0.6", "key", "space", "sleep", "0.6",
            "mousemove", *PARK)
    # The menu on the hoop, opened and closed.
    x, y, w, h = program.rect("backboard")
    xdotool(session, "mousemove", int(x + w / 2), int(y + h / 2), "click", "3", "sleep", "0.5", "key", "Escape",
            "sleep", "0.2", "mousemove", *PARK)
    program.command("trigger " + THEME_TITLES[turn % len(THEME_TITLES)])
    program.command("trigger " + AIR_TITLES[turn % len(AIR_TITLES)])
    time.sleep(max(0.0, min(1.0, stop_at - time.monotonic())))


def measure(session, program, scenario, window, xvfb, compositor):
    xdotool(session, "mousemove", *PARK)
    if scenario == "idle":
        program.wait_idle()
    else:
        program.wait_idle()  # every active window starts from the same resting scene
    pids = {"app": program.pid, "x": xvfb, "comp": compositor}
    before = {k: Usage(p) for k, p in pids.items() if p}
    stop_at = time.monotonic() + window
    driver = None
    profiler = None
    if PROFILE and program.pid:
        out = f"{PROFILE}-{program.name}-{scenario}.data"
        # DWARF call graphs: neither Qt nor the build keeps frame pointers.
        sampling = (["-F", "2000"] if PROFILE_EVENT == "cpu-clock" else []) + ["--call-graph", "dwarf,32768"]
        profiler = subprocess.Popen(["perf", "record", "-q", "-e", PROFILE_EVENT, *sampling, "-o", out,
                                     "-p", str(program.pid)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if scenario == "active":
        def drive():
            while time.monotonic() < stop_at - 1:
                play_cycle(session, program, stop_at)
        driver = threading.Thread(target=drive, daemon=True)
        driver.start()
    time.sleep(max(0.0, stop_at - time.monotonic()))
    after = {k: Usage(p) for k, p in pids.items() if p}
    if profiler:
        profiler.send_signal(2)
        profiler.wait(timeout=60)
    if driver:
        driver.join(timeout=30)
    if isinstance(program, Swishy) and scenario == "active":
        print(f"measure: swishy scored {program._state().get('score', '?')} so far", file=sys.stderr)
    row = {"program": program.name, "scenario": scenario, "window_s": window}
    if THREADS and program.pid:
        for name, (count, cpu, wakeups) in thread_shares(before["app"], after["app"]):
            print(f"measure: {program.name} {scenario}: thread {name!r} x{count}: cpu {cpu:.3f} %, "
                  f"{wakeups:.1f} wakeups/s", file=sys.stderr)
    for k in before:
        cpu, wakeups, ticks = share(before[k], after[k])
        row[f"{k}_cpu"] = cpu
        if k == "app":
            row["app_ticks_cpu"] = ticks
            row["app_wakeups"] = wakeups
            row["app_rss_mb"] = after[k].rss_kb / 1024
    return row


COLUMNS = [("program", "program", 8, "{:<8}"), ("scenario", "scenario", 8, "{:<8}"),
           ("app_cpu", "cpu%", 7, "{:>7.3f}"), ("app_ticks_cpu", "tick%", 7, "{:>7.3f}"),
           ("app_wakeups", "wake/s", 8, "{:>8.1f}"), ("app_rss_mb", "rss MB", 7, "{:>7.1f}"),
           ("x_cpu", "X%", 7, "{:>7.3f}"), ("comp_cpu", "comp%", 7, "{:>7.3f}")]


def table_header():
    return "  ".join(f"{title:<{w}}" if i < 2 else f"{title:>{w}}" for i, (_, title, w, _) in enumerate(COLUMNS))


def table_row(row):
    return "  ".join(fmt.format(row[key]) if row.get(key) is not None else f"{'-':>{w}}"
                     for key, _, w, fmt in COLUMNS)


def append_tsv(path, rows, label):
    keys = ["time", "label"] + [c[0] for c in COLUMNS] + ["window_s"]
    new = not os.path.exists(path)
    with open(path, "a") as f:
        if new:
            f.write("\t".join(keys) + "\n")
        now = datetime.datetime.now().isoformat(timespec="seconds")
        for row in rows:
            values = [now, label] + [row.get(k, "") for k in keys[2:]]
            f.write("\t".join(f"{v:.4f}" if isinstance(v, float) else str(v) for v in values) + "\n")


# ---- Start-up and soak ------------------------------------------------------------------------

def startup_times(session, path, count, probe=None):
    """Milliseconds from starting the process to its first painted frame: by the monotonic
    clock (noted here just before the start, printed by the program at its first paint), and
    as the program reckons it from its start time in /proc (10 ms steps). With `probe` (the floor
    probe's path), its starts alternate with Swishy's: {"swishy": [...], "probe": [...]}."""
    times = {"swishy": []}
    if probe:
        times["probe"] = []
    for _ in range(count):
        for which in times:
            if which == "swishy":
                program = Swishy(session, path, env={"SWISHY_TRACE_STARTUP": "1"})
            else:
                program = Program(session, "swishy_floor_probe", [probe], env={"SWISHY_TRACE_STARTUP": "1"})
            log = None
            try:
                def traced():
                    nonlocal log
                    for name in glob.glob(session.log(f"{program.name}-*")):
                        m = re.search(r"first frame painted (-?[0-9.]+) ms after start \(monotonic ([0-9.]+) s\)",
                                      _read(name))
                        if m:
                            log = name
                            return (float(m.group(2)) - program.started) * 1000, float(m.group(1))
                    return None
                times[which].append(e2e.wait_until(traced, 10, "the start-up trace"))
            finally:
                program.stop()
                if log:
                    os.remove(log)
    return times


def memory_split(pid):
    """Resident MB of the process: total, in file-backed mappings (shared libraries), and the rest
    (heap, stacks, the window's backing store), from /proc/PID/smaps."""
    total = files = 0
    is_file = False
    for line in _read(f"/proc/{pid}/smaps").splitlines():
        if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
            fields = line.split()
            is_file = len(fields) > 5 and fields[5].startswith("/")
        elif line.startswith("Rss:"):
            kb = int(line.split()[1])
            total += kb
            files += kb if is_file else 0
    return total / 1024, files / 1024, (total - files) / 1024


def soak(session, path, seconds, interval=15.0):
    program = Swishy(session, path)
    xdotool(session, "mousemove", *PARK)
    program.wait_idle()
    samples = [(0.0, *memory_split(program.pid))]
    start = time.monotonic()
    end = start + seconds
    next_sample = start + interval
    marks = {}  # resident memory at the first sample at or after one and ten minutes
    print(f"{'t s':>6}  {'rss MB':>7}  {'libs MB':>7}  {'own MB':>7}")

    def show(sample):
        print(f"{sample[0]:>6.0f}  {sample[1]:>7.2f}  {sample[2]:>7.2f}  {sample[3]:>7.2f}", flush=True)

    def note(sample):
        for mark in (60, 600):
            if mark not in marks and sample[0] >= mark - 1:
                marks[mark] = sample

    show(samples[0])
    turn = 0
    while time.monotonic() < end:
        varied_cycle(session, program, end, turn)
        turn += 1
        if program.proc.poll() is not None:
            raise RuntimeError(f"Swishy ended during the soak with status {program.proc.returncode}")
        if time.monotonic() >= next_sample:
            samples.append((time.monotonic() - start, *memory_split(program.pid)))
            show(samples[-1])
            note(samples[-1])
            next_sample += interval
    print(f"measure: {turn} rounds of varied play, score {program._state().get('score', '?')}", file=sys.stderr)
    program.stop()
    for label, sample in [("start", samples[0])] + [(f"{m // 60} min", marks[m]) for m in (60, 600) if m in marks]:
        print(f"{label:>7}: rss {sample[1]:.2f} MB (libraries {sample[2]:.2f} MB, own {sample[3]:.2f} MB) "
              f"at {sample[0]:.0f} s")
    # Least-squares slope of the program's own memory over the second half (after start-up
    # caches have filled and play has paged in the library code it uses).
    tail = samples[len(samples) // 2:]
    if len(tail) >= 2:
        mt = statistics.fmean(t for t, *_ in tail)
        mo = statistics.fmean(o for *_, o in tail)
        den = sum((t - mt) ** 2 for t, *_ in tail) or 1
        slope = sum((t - mt) * (o - mo) for t, _, _, o in tail) / den
        print(f"rss first {samples[0][1]:.2f} MB, last {samples[-1][1]:.2f} MB, max {max(r for _, r, _, _ in samples):.2f} MB "
              f"(libraries {samples[-1][2]:.2f} MB, own {samples[-1][3]:.2f} MB); own memory over the second half: "
              f"{slope * 3600:+.2f} MB/hour, so an hour at that rate ends at "
              f"{samples[-1][1] + slope * (3600 - samples[-1][0]):.1f} MB")


# ---- Main -------------------------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter, epilog=__doc__)
    parser.add_argument("programs", nargs="*", default=["swishy"])
    parser.add_argument("--swishy", default=os.path.join(ROOT, "build", "swishy"),
                        help="the Swishy executable (a Release build)")
    parser.add_argument("--window", type=float, default=20.0, help="seconds per measurement")
    parser.add_argument("--scenarios", default="idle,active")
    parser.add_argument("--tsv", help="append the rows to this TSV file")
    parser.add_argument("--label", default="", help="a label for the TSV rows (say, a commit)")
    parser.add_argument("--startup", type=int, metavar="N",
                        help="measure N starts to the first frame, alternating with the floor probe's")
    parser.add_argument("--probe", help="the floor probe for --startup (default: bench/swishy_floor_probe "
                                        "beside the Swishy executable)")
    parser.add_argument("--profile", metavar="PREFIX",
                        help="record each window with perf (cpu-clock, call graphs) into PREFIX-PROGRAM-SCENARIO.data")
    parser.add_argument("--profile-event", default="cpu-clock",
                        help="the perf event --profile records (default cpu-clock; sched:sched_switch shows where "
                             "each thread goes to sleep, hence what wakes it)")
    parser.add_argument("--threads", action="store_true",
                        help="also print each window's CPU share and wakeups per thread of the program")
    parser.add_argument("--soak", type=float, metavar="SECONDS", help="play for SECONDS, watching memory")
    parser.add_argument("--windows", type=int, default=0, metavar="N",
                        help="open N ordinary windows first, in two rows across the upper half of the screen")
    parser.add_argument("--click-target", default=os.path.join(ROOT, "build", "tests", "e2e", "swishy_click_target"),
                        help="the windows' program (the e2e suite's click target)")
    args = parser.parse_args()
    global PROFILE, PROFILE_EVENT, THREADS
    PROFILE = args.profile
    PROFILE_EVENT = args.profile_event
    THREADS = args.threads

    missing = [t for t in ("Xvfb", "openbox", "picom", "tint2", "xdotool", "xprop") if not shutil.which(t)]
    if missing:
        print("measure: missing " + ", ".join(missing), file=sys.stderr)
        return 77
    args.swishy = os.path.abspath(args.swishy)
    session = e2e.Session("measure", tray=True)
    session.start()
    try:
        xvfb = session.procs[0].pid
        if args.windows:
            e2e.ARGS = argparse.Namespace(click_target=os.path.abspath(args.click_target), artifacts=session.dir)
            per_row = (args.windows + 1) // 2
            for i in range(args.windows):
                row, column = divmod(i, per_row)
                session.click_target(f"window-{i}", (60 + column * (1500 // per_row), 80 + row * 260,
                                                     1500 // per_row - 40, 200))
        compositor = next((p.pid for p in session.procs if os.path.basename(p.args[0]) == "picom"), None)
        if args.startup:
            probe = args.probe or os.path.join(os.path.dirname(args.swishy), "bench", "swishy_floor_probe")
            if not os.path.isfile(probe):
                print(f"measure: no floor probe at {probe}; Swishy alone", file=sys.stderr)
                probe = None
            times = startup_times(session, args.swishy, args.startup, probe)
            medians = {}
            for which, label in (("swishy", "Swishy"), ("probe", "floor probe (a Qt window showing one picture)")):
                if which not in times:
                    continue
                clock = [t for t, _ in times[which]]
                own = [t for _, t in times[which]]
                medians[which] = statistics.median(clock)
                print(f"{label}: first frame, ms after the start (monotonic clock): " +
                      ", ".join(f"{t:.0f}" for t in clock) + f"; median {medians[which]:.0f}, max {max(clock):.0f}")
                print(f"  its own reckoning from /proc (10 ms steps): " + ", ".join(f"{t:.0f}" for t in own))
            if "probe" in medians and medians["probe"] > 0:
                print(f"Swishy's median / the probe's: {medians['swishy'] / medians['probe']:.2f}")
            return 0
        if args.soak:
            soak(session, args.swishy, args.soak)
            return 0
        rows = []
        for spec in args.programs:
            program = start_program(session, spec, args.swishy)
            try:
                for scenario in args.scenarios.split(","):
                    rows.append(measure(session, program, scenario, args.window, xvfb, compositor))
                    if len(rows) == 1:
                        print(table_header())
                    print(table_row(rows[-1]), flush=True)
            finally:
                program.stop()
        print()
        print(table_header())
        for row in rows:
            print(table_row(row))
        if args.tsv:
            append_tsv(args.tsv, rows, args.label)
    finally:
        session.stop()
        e2e._stop_all()
    return 0


if __name__ == "__main__":
    sys.exit(main())
