#!/usr/bin/env python3
"""Faults a real machine produces, through the real `swishy` binary: the settings path holding a
FIFO, a link to an endless device or a file the user may not read; the user's own files beside
the settings, keys added to them by hand, a relative HOME; a file size limit during a save and
during a snapshot; snapshot names that are not UTF-8; huge script lines, far-out coordinates,
theme and air names, and endless standard input; textures too large for their use; and, for the
desktop program (on Qt's offscreen platform, and on a real X server where it must be one),
SIGHUP, second starts from other environments, to a stopped copy and through a linked cache
folder, a live socket at the second-start socket's name, the lock's folder as the manual page
names it, a hoop drag cut short by SIGTERM, the X server's death and the test control's socket
faults.

Every run has a time limit, so a start that hangs fails its test instead of hanging the suite.

    process_faults_test.py --swishy=PATH [unittest args...]
"""

import fcntl
import json
import os
import pwd
import re
import select
import shutil
import signal
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zlib

SWISHY = os.environ.get("SWISHY_BIN", "swishy")
LIMIT = 30  # seconds any one run may take
NOBODY = 65534
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ALREADY_RUNNING = re.compile(r"^Swishy is already running \(the lock in (.+) is held by process (\d+)\)\n$")


def png(width, height):
    """A valid RGBA PNG of the given size, all clear (it compresses to next to nothing)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = (b"\0" + b"\0" * (4 * width)) * height
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def settings_line(stderr):
    return [line for line in stderr.splitlines() if line.strip()]


class Home:
    """A throwaway home with its own XDG folders; `settings` is the settings file's path."""

    def __init__(self, owner=None):
        self.tmp = tempfile.TemporaryDirectory(prefix="swishy-faults-")
        self.dir = self.tmp.name
        self.config = os.path.join(self.dir, "config")
        self.settings_dir = os.path.join(self.config, "swishy")
        self.settings = os.path.join(self.settings_dir, "settings.json")
        os.makedirs(self.settings_dir)
        self.owner = owner

    def env(self, **extra):
        env = {k: v for k, v in os.environ.items()
               if k not in ("SWISHY_SNAPSHOT", "SWISHY_TEST_CONTROL", "XDG_RUNTIME_DIR")}
        env.update(HOME=self.dir, XDG_CONFIG_HOME=self.config, XDG_CACHE_HOME=os.path.join(self.dir, "cache"),
                   DBUS_SESSION_BUS_ADDRESS="disabled:", QT_QPA_PLATFORM="offscreen")
        env.update(extra)
        return env

    def hand_over(self):
        """Gives the home to the unprivileged user the run drops to."""
        for root, dirs, files in os.walk(self.dir):
            os.lchown(root, NOBODY, NOBODY)
            for name in dirs + files:
                os.lchown(os.path.join(root, name), NOBODY, NOBODY)

    def others(self):
        return sorted(n for n in os.listdir(self.settings_dir) if n != "settings.json")

    def cleanup(self):
        self.tmp.cleanup()


class Replay:
    def __init__(self, proc):
        self.status = proc.returncode
        self.stdout = proc.stdout
        self.stderr = proc.stderr
        self.states = [json.loads(line) for line in proc.stdout.splitlines() if line.startswith("{")]


def replay(home, script, prefix=(), cwd=None, timeout=LIMIT):
    """`swishy --replay -` on `script`; a run that outlives `timeout` is killed and fails the test."""
    try:
        proc = subprocess.run([*prefix, SWISHY, "--replay", "-"], input=script, capture_output=True, text=True,
                              env=home.env(), cwd=cwd or home.dir, timeout=timeout)
    except subprocess.TimeoutExpired as e:
        raise AssertionError(f"swishy --replay did not finish within {timeout} s") from e
    return Replay(proc)


def as_nobody():
    """A command prefix that runs as an unprivileged user when this runs as root."""
    if os.geteuid() != 0:
        return ()
    if not shutil.which("setpriv"):
        raise unittest.SkipTest("running as root without setpriv to drop privileges")
    return ("setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups")


class SettingsFileFaults(unittest.TestCase):
    def setUp(self):
        self.home = Home()
        self.addCleanup(self.home.cleanup)

    def test_a_path_that_is_not_a_file_is_left_alone_and_the_replay_runs(self):
        def fifo(path):
            os.mkfifo(path)

        cases = [("a FIFO", fifo),
                 ("a link to /dev/zero", lambda p: os.symlink("/dev/zero", p)),
                 ("a link to /dev/urandom", lambda p: os.symlink("/dev/urandom", p)),
                 ("a directory", os.mkdir)]
        for what, make in cases:
            with self.subTest(what):
                if os.path.lexists(self.home.settings):
                    (os.rmdir if os.path.isdir(self.home.settings) and not os.path.islink(self.home.settings)
                     else os.remove)(self.home.settings)
                make(self.home.settings)
                before = os.lstat(self.home.settings)
                r = replay(self.home, "theme noir\nstate\n")
                self.assertEqual(r.status, 0, r.stderr)
                self.assertEqual(r.states[-1]["theme"], "noir")
                lines = settings_line(r.stderr)
                self.assertEqual(len(lines), 1, r.stderr)
                self.assertIn(self.home.settings, lines[0])
                after = os.lstat(self.home.settings)
                self.assertEqual((after.st_mode, after.st_ino), (before.st_mode, before.st_ino), "it was replaced")
                self.assertEqual(self.home.others(), [])

    def test_an_unreadable_file_is_not_corrupt_and_stays(self):
        prefix = as_nobody()
        good = '{"themeID": "noir", "hoopFlipped": true}'
        with open(self.home.settings, "w") as f:
            f.write(good)
        os.chmod(self.home.settings, 0)
        if prefix:
            self.home.hand_over()
        r = replay(self.home, "state\ntheme gameboy\nstate\n", prefix=prefix)
        self.assertEqual(r.status, 0, r.stderr)
        self.assertEqual([s["theme"] for s in r.states], ["sor", "gameboy"], "defaults, then changes in memory")
        lines = settings_line(r.stderr)
        self.assertEqual(len(lines), 1, r.stderr)
        self.assertIn(self.home.settings, lines[0])
        self.assertEqual(stat.S_IMODE(os.stat(self.home.settings).st_mode), 0)
        with open(self.home.settings) as f:  # root, or the owner after a chmod, reads it
            self.assertEqual(f.read(), good, "the user's settings were replaced")
        self.assertEqual(self.home.others(), [], "nothing moved aside")

    def test_the_users_own_files_beside_the_settings_stay(self):
        names = ["settings.json.BACKUP", "settings.json.202412", "settings.json.AbC123", "settings.json.old"]
        old = time.time() - 3600
        for name in names:
            path = os.path.join(self.home.settings_dir, name)
            with open(path, "w") as f:
                f.write('{"themeID": "noir"}')
            os.utime(path, (old, old))
        r = replay(self.home, "theme blueprint\nstate\n")
        self.assertEqual(r.status, 0, r.stderr)
        self.assertEqual(self.home.others(), sorted(names))

    def test_pruning_corrupt_copies_keeps_the_users_lookalikes(self):
        names = ["settings.json.corrupt-", "settings.json.corrupt-2019-notes-KEEP",
                 "settings.json.corrupt-20190101-120000.000000-KEEP", "settings.json.corrupt-x"]
        for name in names:
            with open(os.path.join(self.home.settings_dir, name), "w") as f:
                f.write("the user's " + name)
        for i in range(7):  # more corrupt starts than copies are kept
            with open(self.home.settings, "w") as f:
                f.write("not json %d" % i)
            r = replay(self.home, "state\n")
            self.assertEqual(r.status, 0, r.stderr)
        others = self.home.others()
        for name in names:
            self.assertIn(name, others)
        own = [n for n in others if n not in names]
        self.assertEqual(len(own), 5, own)
        self.assertTrue(all(re.fullmatch(r"settings\.json\.corrupt-\d{8}-\d{6}\.\d{6}(-\d\d)?", n) for n in own), own)

    def test_a_relative_home_is_ignored_for_the_password_databases_home(self):
        if os.geteuid() != 0:
            self.skipTest("writes under the password database's home of the user running it (needs root to run as nobody)")
        prefix = as_nobody()
        self.home.hand_over()
        env = {k: v for k, v in self.home.env().items() if not k.startswith("XDG_")}
        env["HOME"] = "relhome"
        proc = subprocess.run([*prefix, SWISHY, "--replay", "-"], input="theme noir\nstate\n", capture_output=True,
                              text=True, env=env, cwd=self.home.dir, timeout=LIMIT)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertFalse(os.path.lexists(os.path.join(self.home.dir, "relhome")), "settings made under the current folder")
        # nobody's home from the password database has no room for it: the save says where it tried.
        self.assertIn(os.path.join(pwd.getpwuid(NOBODY).pw_dir, ".config", "swishy"), proc.stderr)

    def test_a_file_size_limit_fails_the_save_and_keeps_the_old_file(self):
        if not shutil.which("prlimit"):
            self.skipTest("no prlimit")
        with open(self.home.settings, "w") as f:
            json.dump({"themeID": "noir", "note": "x" * 8000}, f)
        with open(self.home.settings, "rb") as f:
            before = f.read()
        r = replay(self.home, "theme gameboy\nstate\ntheme vapor\nstate\n", prefix=("prlimit", "--fsize=4096"))
        self.assertEqual(r.status, 0, f"status {r.status}: {r.stderr}")
        self.assertEqual([s["theme"] for s in r.states], ["gameboy", "vapor"])
        lines = settings_line(r.stderr)
        self.assertEqual(len(lines), 1, r.stderr)  # the same failure twice is said once
        self.assertIn(self.home.settings, lines[0])
        with open(self.home.settings, "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertEqual(self.home.others(), [], "a temporary file was left behind")


class SnapshotFaults(unittest.TestCase):
    def setUp(self):
        self.home = Home()
        self.addCleanup(self.home.cleanup)
        self.shots = os.path.join(self.home.dir, "shots")
        os.makedirs(self.shots)

    def test_a_full_disk_leaves_no_truncated_png_and_fails_the_run(self):
        # A file size limit stands in for a full disk: the write fails part way the same way.
        if not shutil.which("prlimit"):
            self.skipTest("no prlimit")
        r = replay(self.home, "frames 2\nsnapshot shot.png\nstate\n", prefix=("prlimit", "--fsize=4096"),
                   cwd=self.shots)
        self.assertEqual(r.status, 2, f"status {r.status}: {r.stderr}")
        self.assertIn("shot.png", r.stderr)
        self.assertIn("line 2", r.stderr)
        self.assertEqual(r.states, [], "nothing runs after the failed command")
        self.assertEqual(os.listdir(self.shots), [])

    def test_the_name_is_written_byte_for_byte(self):
        name = b"shot-\xff\xfe-\xc3\xa9.png"
        proc = subprocess.run([SWISHY, "--replay", "-"], input=b"frames 1\nsnapshot " + name + b"\n",
                              capture_output=True, env=self.home.env(), cwd=self.shots, timeout=LIMIT)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(os.listdir(os.fsencode(self.shots)), [name])
        with open(os.path.join(os.fsencode(self.shots), name), "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")


class ScriptFaults(unittest.TestCase):
    def setUp(self):
        self.home = Home()
        self.addCleanup(self.home.cleanup)

    def test_an_error_quotes_a_short_escaped_excerpt(self):
        for what, line in [("unknown command", "\x1b[2J\x1b]0;owned\x07" + "x" * 10_000_000),
                           ("bad number", "frames 1" + "9" * 5_000_000),
                           ("bad snapshot name", "snapshot \x1b[31m" + "y" * 1_000_000)]:
            with self.subTest(what):
                r = replay(self.home, "state\n" + line + "\n")
                self.assertEqual(r.status, 2)
                self.assertIn("line 2", r.stderr)
                self.assertLess(len(r.stderr), 300, r.stderr[:300])
                self.assertNotIn("\x1b", r.stderr)
                self.assertNotIn("\x07", r.stderr)

    def test_far_out_coordinates_are_refused(self):
        for line in ["drag 1e308 1e308", "pointer -1e300 5", "press 5 2000000"]:
            with self.subTest(line):
                r = replay(self.home, "frames 1\npress 420 27\n" + line + "\nframes 30\nstate\n")
                self.assertEqual(r.status, 2, r.stdout)
                self.assertIn("line 3", r.stderr)
        r = replay(self.home, "frames 1\npress 420 27\ndrag 900000 -900000\nframes 30\nreset-ball\nframes 5\nstate\n")
        self.assertEqual(r.status, 0, r.stderr)
        ball = r.states[-1]["ball"]
        self.assertIsNotNone(ball["x"], ball)  # a NaN is printed as null
        self.assertIsNotNone(ball["y"], ball)


class ReplayInputFaults(unittest.TestCase):
    def setUp(self):
        self.home = Home()
        self.addCleanup(self.home.cleanup)

    def test_themes_and_air_are_ids_or_titles_in_any_case_anything_else_is_refused(self):
        stored = '{"themeID": "noir", "airModeID": "high"}'
        cases = [  # script, status, theme and air saved afterwards
            ("theme Noir\nair High\nstate\n", 0, ("noir", "high")),
            ("theme NOIR\nair high air resistance\nstate\n", 0, ("noir", "high")),
            ("theme classic\nstate\n", 0, ("sor", "high")),
            ("theme Game Boy\nair Low\nstate\n", 0, ("gameboy", "low")),
            ("theme noire\nstate\n", 2, None),
            ("theme\n", 2, None),
            ("air highest\nstate\n", 2, None),
            ("air Game Boy\n", 2, None),
        ]
        for script, status, saved in cases:
            with self.subTest(script):
                with open(self.home.settings, "w") as f:
                    f.write(stored)
                r = replay(self.home, script)
                self.assertEqual(r.status, status, r.stderr)
                with open(self.home.settings) as f:
                    text = f.read()
                if saved is None:
                    self.assertIn("line 1", r.stderr)
                    choices = "gameboy (Game Boy)" if script.startswith("theme") else "high (High Air Resistance)"
                    self.assertIn(choices, r.stderr)
                    self.assertEqual(len(settings_line(r.stderr)), 1, r.stderr)
                    self.assertEqual(text, stored, "the settings were touched")
                else:
                    self.assertEqual((r.states[-1]["theme"], r.states[-1]["air"]), saved)
                    self.assertEqual((json.loads(text)["themeID"], json.loads(text)["airModeID"]), saved)

    def test_standard_input_runs_each_line_as_it_arrives(self):
        proc = subprocess.Popen([SWISHY, "--replay", "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=self.home.env(), cwd=self.home.dir)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        proc.stdin.write(b"frames 2\nstate\n")
        proc.stdin.flush()
        ready, _, _ = select.select([proc.stdout], [], [], LIMIT)
        self.assertTrue(ready, "no state line while the script is still open")
        self.assertTrue(proc.stdout.readline().startswith(b'{"t":'))
        proc.stdin.write(b"state\n")
        proc.stdin.close()
        self.assertEqual(proc.wait(timeout=LIMIT), 0, proc.stderr.read())
        proc.stdout.close()
        proc.stderr.close()

    def run_measured(self, feed):
        """`swishy --replay -` with `feed(pipe)` writing its input; the status, stderr and the
        largest resident size the run reached (in megabytes)."""
        proc = subprocess.Popen([SWISHY, "--replay", "-"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, env=self.home.env(), cwd=self.home.dir)
        def write():
            try:
                feed(proc.stdin)
                proc.stdin.close()
            except (BrokenPipeError, ValueError):
                pass
        writer = threading.Thread(target=write)
        writer.start()
        err = []
        reader = threading.Thread(target=lambda: err.append(proc.stderr.read()))
        reader.start()
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
            if pid:
                break
            time.sleep(0.05)
        else:
            proc.kill()
            raise AssertionError("the replay did not end")
        proc.returncode = os.waitstatus_to_exitcode(status)
        writer.join()
        reader.join()
        return proc.returncode, err[0].decode(errors="replace"), usage.ru_maxrss / 1024

    def test_endless_input_runs_in_bounded_memory(self):
        def lines(pipe):
            block = b"frames 0\n" * 100_000
            for _ in range(40):  # 4 million lines, 36 MB
                pipe.write(block)
        status, err, peak = self.run_measured(lines)
        self.assertEqual(status, 0, err)
        self.assertLess(peak, 150, "resident memory grew with the script")

    def test_a_line_without_an_end_is_cut_off(self):
        def endless_line(pipe):
            block = b"x" * 1_000_000
            for _ in range(200):
                pipe.write(block)
        status, err, peak = self.run_measured(endless_line)
        self.assertEqual(status, 2, err)
        self.assertIn("line 1", err)
        self.assertIn("longer than", err)
        self.assertLess(peak, 150)

    def test_a_texture_too_large_for_its_use_is_refused_with_one_line(self):
        resources = os.path.join(self.home.dir, "resources")
        os.mkdir(resources)
        for name in os.listdir(os.path.join(SOURCE, "resources")):
            if name.endswith(".png"):
                shutil.copy(os.path.join(SOURCE, "resources", name), resources)
        for name, side in [("ball-sor.png", 4096), ("ball-sor.png", 1024), ("hoop-sor.png", 4096)]:
            with self.subTest(f"{name} at {side} pixels"):
                with open(os.path.join(resources, name), "wb") as f:
                    f.write(png(side, side))
                env = self.home.env(SWISHY_RESOURCES=resources)
                try:
                    proc = subprocess.run([SWISHY, "--replay", "-"], input="frames 30\nstate\n", capture_output=True,
                                          text=True, env=env, cwd=self.home.dir, timeout=LIMIT)
                except subprocess.TimeoutExpired as e:
                    raise AssertionError("the replay did not finish") from e
                self.assertEqual(proc.returncode, 0, proc.stderr[-500:])
                lines = settings_line(proc.stderr)
                self.assertEqual(len(lines), 1, proc.stderr)
                self.assertIn(os.path.join(resources, name), lines[0])
                shutil.copy(os.path.join(SOURCE, "resources", name), resources)


class Desktop:
    """The desktop program on Qt's offscreen platform with its test control socket."""

    def __init__(self, home, control, env=None):
        self.control = control
        self.err = tempfile.TemporaryFile()
        self.proc = subprocess.Popen([SWISHY], env=home.env(SWISHY_TEST_CONTROL=control, **(env or {})),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.err,
                                     cwd=home.dir)

    def ask(self, command, timeout=LIMIT):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.connect(self.control)  # blocking: waits while the listen queue is full
            s.settimeout(timeout)
            s.sendall(command.encode() + b"\n")
            data = b""
            while chunk := s.recv(65536):
                data += chunk
        return data.decode()

    def wait_ready(self):
        """Until the control answers with a scene (or the program has ended)."""
        deadline = time.monotonic() + LIMIT
        while time.monotonic() < deadline and self.proc.poll() is None:
            try:
                if "score=" in self.ask("state", timeout=5):
                    return
            except OSError:
                pass
            time.sleep(0.1)
        raise AssertionError(f"no answer from the test control (status {self.proc.poll()}): {self.stderr()}")

    def wait(self):
        try:
            return self.proc.wait(timeout=LIMIT)
        except subprocess.TimeoutExpired as e:
            raise AssertionError("the program did not end") from e

    def stderr(self):
        self.err.seek(0)
        return self.err.read().decode(errors="replace")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.err.close()


class DesktopFaults(unittest.TestCase):
    def setUp(self):
        self.home = Home()
        self.addCleanup(self.home.cleanup)
        with open(self.home.settings, "w") as f:
            f.write('{"hasLaunchedBefore": true, "themeID": "noir"}')
        self.runtime = os.path.join(self.home.dir, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.socket = os.path.join(self.home.dir, "control.sock")

    def start(self, control=None, env=None):
        app = Desktop(self.home, control or self.socket, dict({"XDG_RUNTIME_DIR": self.runtime}, **(env or {})))
        self.addCleanup(app.stop)
        return app

    def test_sighup_ends_it_like_sigterm_and_removes_the_socket(self):
        app = self.start()
        app.wait_ready()
        app.proc.send_signal(signal.SIGHUP)
        self.assertEqual(app.wait(), 0, app.stderr())
        self.assertFalse(os.path.lexists(self.socket), "the control socket was left behind")

    def test_a_second_start_from_another_environment_refuses_and_names_the_copy(self):
        first = self.start()
        first.wait_ready()
        other = os.path.join(self.home.dir, "other")
        for d in ("cache", "runtime"):
            os.makedirs(os.path.join(other, d), mode=0o700)
        for what, env in [("without XDG_RUNTIME_DIR", {"XDG_RUNTIME_DIR": ""}),
                          ("with another XDG_RUNTIME_DIR", {"XDG_RUNTIME_DIR": self.home.dir}),
                          ("with other cache and runtime folders",
                           {"XDG_CACHE_HOME": os.path.join(other, "cache"),
                            "XDG_RUNTIME_DIR": os.path.join(other, "runtime")})]:
            with self.subTest(what):
                second = subprocess.run([SWISHY], env=self.home.env(**env), capture_output=True, text=True,
                                        timeout=LIMIT, stdin=subprocess.DEVNULL)
                self.assertEqual(second.returncode, 0, second.stderr)
                m = ALREADY_RUNNING.match(second.stderr)
                self.assertTrue(m, second.stderr)
                self.assertEqual((m.group(1), int(m.group(2))), (self.home.settings_dir, first.proc.pid))
        self.assertIsNone(first.proc.poll())

    def test_a_second_start_to_a_stopped_copy_says_so_and_ends(self):
        first = self.start()
        first.wait_ready()
        first.proc.send_signal(signal.SIGSTOP)
        self.addCleanup(lambda: first.proc.poll() is None and first.proc.send_signal(signal.SIGCONT))
        results = []
        for _ in range(80):  # more than its queue holds
            try:
                second = subprocess.run([SWISHY], env=self.home.env(XDG_RUNTIME_DIR=self.runtime), capture_output=True,
                                        text=True, timeout=10, stdin=subprocess.DEVNULL)
            except subprocess.TimeoutExpired as e:
                raise AssertionError(f"start {len(results) + 1} hangs on the stopped copy") from e
            results.append((second.returncode, second.stderr))
        status, err = results[-1]
        self.assertEqual(status, 1, err)
        self.assertTrue(err.startswith("Swishy is already running (") and err.endswith("but does not answer\n"), err)
        first.proc.send_signal(signal.SIGCONT)
        first.wait_ready()

    def test_a_symlinked_cache_folder_still_carries_second_starts(self):
        real = os.path.join(self.home.dir, "real-cache")
        os.mkdir(real, 0o700)
        link = os.path.join(self.home.dir, "cache-link")
        os.symlink(real, link)
        first = self.start(env={"XDG_CACHE_HOME": link, "XDG_RUNTIME_DIR": ""})
        first.wait_ready()
        self.assertNotIn("will not show", first.stderr())
        self.assertTrue(stat.S_ISSOCK(os.lstat(os.path.join(real, f"swishy-{os.geteuid()}.sock")).st_mode))
        second = subprocess.run([SWISHY], env=self.home.env(XDG_CACHE_HOME=link, XDG_RUNTIME_DIR=""),
                                capture_output=True, text=True, timeout=LIMIT, stdin=subprocess.DEVNULL)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertNotIn("does not answer", second.stderr)

    def test_a_live_socket_at_the_second_start_name_is_left_to_its_listener(self):
        cache = os.path.join(self.home.dir, "cache")
        os.makedirs(cache, 0o700, exist_ok=True)
        path = os.path.join(cache, f"swishy-{os.geteuid()}.sock")
        other = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(other.close)
        other.bind(path)
        other.listen(4)
        inode = os.lstat(path).st_ino
        app = self.start()
        app.wait_ready()
        self.assertEqual(os.lstat(path).st_ino, inode, "the listening socket was replaced")
        # The toy went on to the runtime folder.
        self.assertTrue(stat.S_ISSOCK(os.lstat(os.path.join(self.runtime, f"swishy-{os.geteuid()}.sock")).st_mode))
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
            probe.connect(path)
        other.settimeout(5)
        other.accept()[0].close()

    def test_the_lock_is_where_the_manual_page_says(self):
        with open(os.path.join(SOURCE, "packaging", "swishy.6.in")) as f:
            page = f.read()
        files = page[page.index(".SH FILES"):]
        entry = next(line for line in files.splitlines() if ".lock" in line)
        named = re.findall(r"\$(XDG_\w+)", entry)
        self.assertTrue(named, entry)
        app = self.start()
        app.wait_ready()
        dirs = {"XDG_CONFIG_HOME": os.path.join(self.home.config, "swishy"),
                "XDG_CACHE_HOME": os.path.join(self.home.dir, "cache"), "XDG_RUNTIME_DIR": self.runtime}
        held = []
        for var, d in dirs.items():
            lock = os.path.join(d, f"swishy-{os.geteuid()}.lock")
            if not os.path.exists(lock):
                continue
            with open(lock) as f:
                try:
                    fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
                    fcntl.flock(f, fcntl.LOCK_UN)
                except BlockingIOError:
                    held.append(var)
        self.assertEqual(held, [named[0]], f"the manual page names {named}, the program holds {held}")

    def test_keys_added_by_hand_meanwhile_stay_when_the_theme_changes(self):
        app = self.start()
        app.wait_ready()
        with open(self.home.settings) as f:
            settings = json.load(f)
        settings.update(note="added by hand", newer={"version": 2})
        with open(self.home.settings, "w") as f:
            json.dump(settings, f)
        app.ask("trigger Blueprint")
        deadline = time.monotonic() + LIMIT
        while time.monotonic() < deadline:
            with open(self.home.settings) as f:
                saved = json.load(f)
            if saved.get("themeID") == "blueprint":
                break
            time.sleep(0.1)
        self.assertEqual(saved.get("themeID"), "blueprint", saved)
        self.assertEqual((saved.get("note"), saved.get("newer")), ("added by hand", {"version": 2}))

    def test_the_control_never_removes_what_it_did_not_make(self):
        with open(self.home.settings) as f:
            settings = f.read()
        app = self.start(control=self.home.settings)
        deadline = time.monotonic() + LIMIT
        while "test control" not in app.stderr() and app.proc.poll() is None and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertIn("not a socket", app.stderr())
        app.proc.send_signal(signal.SIGTERM)
        self.assertEqual(app.wait(), 0, app.stderr())
        with open(self.home.settings) as f:
            self.assertEqual(f.read(), settings, "the settings file was removed")

        # A socket some other program listens on is not taken over either.
        other = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(other.close)
        other.bind(self.socket)
        other.listen(1)
        app = self.start()
        deadline = time.monotonic() + LIMIT
        while "test control" not in app.stderr() and app.proc.poll() is None and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertIn("another program", app.stderr())
        app.proc.send_signal(signal.SIGTERM)
        self.assertEqual(app.wait(), 0, app.stderr())
        self.assertTrue(stat.S_ISSOCK(os.lstat(self.socket).st_mode))

    def test_clients_that_leave_early_or_dribble_cost_nothing(self):
        app = self.start()
        app.wait_ready()
        # Clients that ask and go away before the answer: no SIGPIPE.
        for _ in range(20):
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
                s.connect(self.socket)
                s.sendall(b"menu\n")
        # A client that has sent half a line and waits: others are served meanwhile.
        slow = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(slow.close)
        slow.connect(self.socket)
        slow.sendall(b"sta")
        self.assertIn("score=", app.ask("state", timeout=LIMIT))
        slow.setblocking(False)
        with self.assertRaises(BlockingIOError, msg="the slow client was answered before its line was whole"):
            slow.recv(100)
        slow.setblocking(True)
        slow.settimeout(LIMIT)
        slow.sendall(b"te\n")
        self.assertIn(b"score=", slow.recv(65536))
        self.assertIsNone(app.proc.poll(), f"status {app.proc.returncode}")
        app.proc.send_signal(signal.SIGTERM)
        self.assertEqual(app.wait(), 0, app.stderr())

    def test_a_socket_path_too_long_is_said(self):
        path = os.path.join(self.home.dir, "s" * (120 - len(self.home.dir)))
        app = self.start(control=path)
        deadline = time.monotonic() + LIMIT
        while "test control" not in app.stderr() and app.proc.poll() is None and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertIn("bytes long", app.stderr())
        app.proc.send_signal(signal.SIGTERM)
        self.assertEqual(app.wait(), 0, app.stderr())


class XServer:
    """Xvfb on a free display number, for the faults only a real X server shows."""

    def __init__(self):
        if not shutil.which("Xvfb"):
            raise unittest.SkipTest("no Xvfb")
        for n in range(140, 200):
            if not os.path.exists(f"/tmp/.X{n}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{n}"):
                break
        self.display = f":{n}"
        self.proc = subprocess.Popen(["Xvfb", self.display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + LIMIT
        while not os.path.exists(f"/tmp/.X11-unix/X{n}"):
            if time.monotonic() > deadline or self.proc.poll() is not None:
                self.stop()
                raise unittest.SkipTest("Xvfb did not start")
            time.sleep(0.05)

    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=dict(os.environ, DISPLAY=self.display), check=True,
                       timeout=LIMIT, stdout=subprocess.DEVNULL)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


class X11Faults(unittest.TestCase):
    def setUp(self):
        self.home = Home()
        self.addCleanup(self.home.cleanup)
        with open(self.home.settings, "w") as f:
            f.write('{"hasLaunchedBefore": true}')
        self.runtime = os.path.join(self.home.dir, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.socket = os.path.join(self.home.dir, "control.sock")
        self.x = XServer()
        self.addCleanup(self.x.stop)

    def start(self):
        app = Desktop(self.home, self.socket, {"XDG_RUNTIME_DIR": self.runtime, "DISPLAY": self.x.display,
                                               "QT_QPA_PLATFORM": "xcb", "WAYLAND_DISPLAY": "",
                                               "XDG_SESSION_TYPE": "x11", "SWISHY_BACKEND": "x11"})
        self.addCleanup(app.stop)
        app.wait_ready()
        return app

    def state(self, app):
        return dict(line.split("=", 1) for line in app.ask("state").splitlines() if "=" in line)

    def test_the_x_servers_death_removes_both_sockets(self):
        app = self.start()
        channel = os.path.join(self.home.dir, "cache", f"swishy-{os.geteuid()}.sock")
        self.assertTrue(stat.S_ISSOCK(os.lstat(channel).st_mode))
        self.x.stop()
        app.wait()
        self.assertFalse(os.path.lexists(self.socket), "the test control's socket was left behind")
        self.assertFalse(os.path.lexists(channel), "the second-start socket was left behind")

    def test_a_hoop_drag_cut_short_by_sigterm_is_saved_where_the_hoop_is(self):
        if not shutil.which("xdotool"):
            self.skipTest("no xdotool")
        app = self.start()
        x, y, w, h = (float(v) for v in self.state(app)["backboard"].split(","))
        grip = (int(x + w / 2), int(y + h / 2))
        self.x.xdotool("mousemove", *grip)
        deadline = time.monotonic() + LIMIT
        while self.state(app).get("ignoresMouseEvents") != "0" and time.monotonic() < deadline:
            time.sleep(0.05)
        self.x.xdotool("mousedown", 1)
        self.addCleanup(lambda: self.x.proc.poll() is None and self.x.xdotool("mouseup", 1))
        for step in range(1, 11):
            self.x.xdotool("mousemove", grip[0] - 40 * step, grip[1] - 10 * step)
            time.sleep(0.02)
        while time.monotonic() < deadline:
            state = self.state(app)
            if state.get("dragging") == "hoop" and state["backboard"] != f"{x:g},{y:g},{w:g},{h:g}":
                break
            time.sleep(0.05)
        self.assertEqual(state.get("dragging"), "hoop", state)
        origin = [float(v) for v in state["hoopOrigin"].split(",")]
        app.proc.send_signal(signal.SIGTERM)
        self.assertEqual(app.wait(), 0, app.stderr())
        with open(self.home.settings) as f:
            saved = json.load(f)
        # (the control prints six significant digits)
        self.assertAlmostEqual(saved.get("hoopOriginX", -1), origin[0], delta=0.05, msg=saved)
        self.assertAlmostEqual(saved.get("hoopOriginY", -1), origin[1], delta=0.05, msg=saved)


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1].startswith("--swishy="):
        SWISHY = sys.argv.pop(1).split("=", 1)[1]
    unittest.main(verbosity=2)
