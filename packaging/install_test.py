#!/usr/bin/env python3
"""Installs the build tree into a staging folder (DESTDIR) and checks the result: the program,
its textures where the program looks for them, the desktop entry, the icons at every size, and
that the installed program draws the same textured scene as the build tree's."""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

ARGS = None
TEXTURES = ["ball-sor.png", "hoop-sor.png", "rim-sor.png", "stand-sor.png"]


def read_png(path):
    """(width, height, rows of RGBA tuples) of an 8-bit, non-interlaced RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f"{path}: unsupported PNG layout (depth {depth}, colour type {colour})")
    channels = 4 if colour == 6 else 3
    stride = width * channels
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        previous = line
        pixels = [tuple(line[x * channels:(x + 1) * channels]) for x in range(width)]
        rows.append([p if channels == 4 else p + (255,) for p in pixels])
    return width, height, rows


def desktop_entry(path):
    """The keys of the [Desktop Entry] group."""
    keys, group = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                group = line
                continue
            if group == "[Desktop Entry]" and "=" in line:
                key, value = line.split("=", 1)
                keys[key.strip()] = value.strip()
    return keys


class InstalledTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="swishy-install-")
        stage = os.path.join(cls.tmp.name, "stage")
        env = dict(os.environ, DESTDIR=stage)
        proc = subprocess.run([ARGS.cmake, "--install", ARGS.build_dir], env=env, capture_output=True, text=True,
                              timeout=120)
        if proc.returncode != 0:
            raise AssertionError(f"cmake --install failed:\n{proc.stdout}{proc.stderr}")
        # DESTDIR puts the tree under the staging folder at the configured prefix.
        cls.root = stage + ARGS.prefix
        cls.data = stage + ARGS.data_dir
        cls.program = os.path.join(cls.root, "bin", "swishy")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def run_program(self, program, args, script=None, env_extra=None, drop=()):
        env = dict(os.environ)
        env["XDG_CONFIG_HOME"] = os.path.join(self.tmp.name, "config")
        env["HOME"] = self.tmp.name
        for name in ("SWISHY_SNAPSHOT", "SWISHY_RESOURCES") + tuple(drop):
            env.pop(name, None)
        env.update(env_extra or {})
        return subprocess.run([program] + args, input=script, capture_output=True, text=True, env=env,
                              cwd=self.tmp.name, timeout=120)

    def snapshot(self, program, name, env_extra=None):
        path = os.path.join(self.tmp.name, name)
        proc = self.run_program(program, ["--replay", "-"], f"size 800 500\nframes 3\nsnapshot {path}\n", env_extra)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        return read_png(path)

    def test_program_runs_from_the_installed_path(self):
        self.assertTrue(os.access(self.program, os.X_OK), self.program)
        proc = self.run_program(self.program, ["--version"])
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertRegex(proc.stdout, r"^swishy \d+\.\d+\.\d+\n$")

    def test_textures_are_where_the_program_looks(self):
        # <prefix>/bin/swishy looks in <prefix>/share/swishy/resources (also when the tree is moved,
        # as this staged copy is): the installed textures must be there, byte for byte the build's.
        self.assertEqual(os.path.join(self.root, "share", "swishy"), self.data)
        for name in TEXTURES:
            with self.subTest(name=name):
                installed = os.path.join(self.data, "resources", name)
                with open(installed, "rb") as a, open(os.path.join(ARGS.build_dir, "resources", name), "rb") as b:
                    self.assertEqual(a.read(), b.read())

    def test_installed_program_draws_the_textured_hoop(self):
        textured = self.snapshot(ARGS.build_swishy, "build-tree.png")
        installed = self.snapshot(self.program, "installed.png")
        self.assertEqual(installed, textured, "the installed program draws what the build tree's draws")
        # The same binary without textures draws the flat hoop: the comparison above is not vacuous.
        # Only when no installed copy could lend it textures from the data folder.
        if os.path.isdir(os.path.join(ARGS.data_dir, "resources")):
            self.skipTest(f"{ARGS.data_dir} exists on this machine: no texture-free run possible")
        bare = os.path.join(self.tmp.name, "bare")
        os.makedirs(bare, exist_ok=True)
        shutil.copy(self.program, bare)
        flat = self.snapshot(os.path.join(bare, "swishy"), "flat.png")
        self.assertNotEqual(flat, textured)

    def test_desktop_entry(self):
        path = os.path.join(self.root, "share", "applications", "swishy.desktop")
        keys = desktop_entry(path)
        for key, value in {"Type": "Application", "Name": "Swishy", "Exec": "swishy", "Icon": "swishy",
                           "Terminal": "false", "StartupNotify": "false"}.items():
            self.assertEqual(keys.get(key), value, key)
        self.assertEqual([c for c in keys.get("Categories", "").split(";") if c], ["Game", "Amusement"])
        self.assertTrue(keys.get("Comment"))
        validator = shutil.which("desktop-file-validate")
        if validator:
            proc = subprocess.run([validator, path], capture_output=True, text=True)
            self.assertEqual((proc.returncode, proc.stdout + proc.stderr), (0, ""))

    def test_icons_at_every_hicolor_size(self):
        for size in (int(s) for s in ARGS.icon_sizes.split(";")):
            with self.subTest(size=size):
                path = os.path.join(self.root, "share", "icons", "hicolor", f"{size}x{size}", "apps", "swishy.png")
                width, height, rows = read_png(path)
                self.assertEqual((width, height), (size, size))
                last = size - 1
                corners = [rows[0][0], rows[0][last], rows[last][0], rows[last][last]]
                self.assertEqual([p[3] for p in corners], [0, 0, 0, 0], "clear around the ball")
                orange = sum(1 for row in rows for (r, g, b, a) in row if a == 255 and r > b + 80 and r > 120)
                self.assertGreater(orange, 0.25 * size * size, "mostly the ball's orange")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--data-dir", required=True)
    parser.add_argument("--build-swishy", required=True)
    parser.add_argument("--icon-sizes", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
