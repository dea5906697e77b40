#!/usr/bin/env python3
"""Installs the build tree into a staging folder (DESTDIR) and checks the result: the program,
its textures where the program looks for them, the desktop entry, the icons at every size, that
the installed program draws the same textured scene as the build tree's, and the metadata that
software centres and man read: the AppStream metainfo validates and agrees with the desktop entry
and the program, the icon names resolve in the hicolor theme, the manual page renders without
warnings and documents every option and replay command."""

import argparse
import glob
import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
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

    def installed(self, folder, pattern):
        """The one installed file that matches `pattern` in share/`folder`."""
        found = glob.glob(os.path.join(self.root, "share", folder, pattern))
        self.assertEqual(len(found), 1, f"one {pattern} in share/{folder}: {found}")
        return found[0]

    def program_version(self):
        proc = self.run_program(self.program, ["--version"])
        self.assertEqual(proc.returncode, 0, proc.stderr)
        return proc.stdout.split()[-1]

    def test_desktop_entry(self):
        path = self.installed("applications", "*.desktop")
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

    def test_metainfo_validates(self):
        self.installed("metainfo", "*.metainfo.xml")
        # The whole tree: the metainfo, and that the desktop entry it names is there. --no-net: no
        # checks of URLs. Pedantic hints are left out (the id's capital letters are the usual style
        # of reverse-DNS application ids).
        proc = subprocess.run(["appstreamcli", "validate-tree", "--no-net", "--explain", self.root],
                              capture_output=True, text=True, timeout=60)
        output = proc.stdout + proc.stderr
        self.assertEqual(proc.returncode, 0, output)
        self.assertNotRegex(output, r"(?m)^\s*[EWI]: ", "no errors, warnings or remarks")

    def test_metainfo_agrees_with_the_installed_files(self):
        path = self.installed("metainfo", "*.metainfo.xml")
        desktop = self.installed("applications", "*.desktop")
        component = ElementTree.parse(path).getroot()
        app_id = component.findtext("id")
        # Software centres find the metainfo by the id and the desktop entry by its file name.
        self.assertEqual(os.path.basename(path), f"{app_id}.metainfo.xml")
        self.assertEqual(os.path.basename(desktop), f"{app_id}.desktop")
        self.assertEqual([(l.get("type"), l.text) for l in component.findall("launchable")],
                         [("desktop-id", f"{app_id}.desktop")])
        self.assertEqual(component.findtext("name"), desktop_entry(desktop)["Name"])
        binaries = [b.text for b in component.findall("provides/binary")]
        self.assertEqual(binaries, [desktop_entry(desktop)["Exec"].split()[0]])
        self.assertEqual(os.path.join(os.path.dirname(self.program), binaries[0]), self.program)
        releases = component.findall("releases/release")
        self.assertTrue(releases, "at least one release")
        self.assertEqual(releases[0].get("version"), self.program_version(), "the newest release is this version")

    def test_icon_names_resolve_in_the_hicolor_theme(self):
        # An icon is found by its name in the folders the theme's index lists, and only there.
        index = "/usr/share/icons/hicolor/index.theme"
        if not os.path.exists(index):
            self.skipTest(f"{index} is missing (package hicolor-icon-theme)")
        with open(index, encoding="utf-8") as f:
            listed = set(re.search(r"(?m)^Directories=(.*)$", f.read()).group(1).split(","))
        names = {desktop_entry(self.installed("applications", "*.desktop"))["Icon"]}
        component = ElementTree.parse(self.installed("metainfo", "*.metainfo.xml")).getroot()
        names |= {icon.text for icon in component.findall("icon") if icon.get("type") == "stock"}
        theme = os.path.join(self.root, "share", "icons", "hicolor")
        for name in sorted(names):
            with self.subTest(icon=name):
                folders = sorted(os.path.relpath(os.path.dirname(p), theme)
                                 for p in glob.glob(os.path.join(theme, "*", "*", name + ".png")))
                self.assertTrue(folders, f"{name}.png is in the staged hicolor theme")
                self.assertEqual([d for d in folders if d not in listed], [], "folders the theme's index lists")
        # Nothing else in the theme: a stray name would be an icon nobody asks for.
        stray = {os.path.basename(p)[:-4] for p in glob.glob(os.path.join(theme, "*", "*", "*.png"))} - names
        self.assertEqual(stray, set())

    def manual_page(self):
        path = os.path.join(self.root, "share", "man", "man6", "swishy.6.gz")
        with gzip.open(path, "rt", encoding="utf-8") as f:
            return path, f.read()

    def test_manual_page_renders_without_warnings(self):
        path, source = self.manual_page()
        self.assertRegex(source, rf'(?m)^\.TH SWISHY 6 "\d{{4}}-\d\d-\d\d" "swishy {re.escape(self.program_version())}"')
        # groff with every warning on, then man itself as `man swishy` would show it.
        proc = subprocess.run(["groff", "-ww", "-man", "-z"], input=source, capture_output=True, text=True,
                              timeout=60)
        self.assertEqual((proc.returncode, proc.stderr), (0, ""))
        env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
        proc = subprocess.run(["man", "--warnings", "-l", path], capture_output=True, text=True, env=env,
                              timeout=60)
        self.assertEqual((proc.returncode, proc.stderr), (0, ""))
        self.assertIn("REPLAY SCRIPTS", proc.stdout)

    def test_manual_page_documents_every_option_and_replay_command(self):
        path, _ = self.manual_page()
        env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
        page = subprocess.run(["man", "-l", path], capture_output=True, text=True, env=env, timeout=60).stdout
        sections = dict(re.findall(r"(?ms)^([A-Z][A-Z ]+)\n(.*?)(?=^[A-Z][A-Z ]+\n|\Z)", page))
        help_text = self.run_program(self.program, ["--help"]).stdout
        options = re.findall(r"(?m)^\s+(--[a-z-]+)", help_text)
        self.assertGreaterEqual(len(options), 3, help_text)
        for option in options:
            with self.subTest(option=option):
                self.assertRegex(sections["OPTIONS"], rf"(?m)^\s+{option}\b")
        # The README's table of the replay language: its commands, each with its first word.
        with open(os.path.join(ARGS.source_dir, "README.md"), encoding="utf-8") as f:
            rows = re.findall(r"(?m)^\| (`.*?) \|", f.read())
        commands = {word.split()[0] for row in rows for word in re.findall(r"`([^`]+)`", row)}
        self.assertGreaterEqual(len(commands), 15, rows)
        for command in sorted(commands):
            with self.subTest(command=command):
                self.assertRegex(sections["REPLAY SCRIPTS"], rf"(?m)^\s+(.*, )?{re.escape(command)}\b")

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
    parser.add_argument("--source-dir", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
