#!/usr/bin/env python3
"""Faults a real machine produces, through the real `swishy` binary: the settings path holding a
FIFO, a link to an endless device or a file the user may not read; the user's own files beside
the settings; a file size limit during a save and during a snapshot; snapshot names that are not
UTF-8; huge script lines and far-out coordinates; and, for the desktop program (on Qt's offscreen
platform), SIGHUP, a second start from another environment and the test control's socket faults.

Every run has a time limit, so a start that hangs fails its test instead of hanging the suite.

    process_faults_test.py --swishy=PATH [unittest args...]
"""

import json
import os
import pwd
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest

SWISHY = os.environ.get("SWISHY_BIN", "swishy")
LIMIT = 30  # seconds any one run may take
NOBODY = 65534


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

    def test_a_second_start_from_another_environment_refuses(self):
        first = self.start()
        first.wait_ready()
        for what, env in [("without XDG_RUNTIME_DIR", {"XDG_RUNTIME_DIR": ""}),
                          ("with another XDG_RUNTIME_DIR", {"XDG_RUNTIME_DIR": self.home.dir})]:
            with self.subTest(what):
                second = subprocess.run([SWISHY], env=self.home.env(**env), capture_output=True, text=True,
                                        timeout=LIMIT, stdin=subprocess.DEVNULL)
                self.assertEqual((second.returncode, second.stderr), (0, "Swishy is already running\n"))
        self.assertIsNone(first.proc.poll())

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


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1].startswith("--swishy="):
        SWISHY = sys.argv.pop(1).split("=", 1)[1]
    unittest.main(verbosity=2)
