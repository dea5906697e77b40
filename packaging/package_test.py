#!/usr/bin/env python3
"""Checks the built packages (check-packages.sh builds them and runs this): the Debian package
passes lintian, declares what dpkg-shlibdeps cannot see and states its licence (MIT, the metadata
CC0-1.0) in a machine-readable copyright file and in metainfo that appstreamcli validates; the RPM
holds the same files as the Debian package (the program in /usr/bin instead of /usr/games), claims
no folder of the system's, says MIT and requires exactly the libraries its binary links."""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import unittest

ARGS = None


def run(*command):
    proc = subprocess.run(command, capture_output=True, text=True, timeout=300)
    if proc.returncode != 0:
        raise AssertionError(f"{' '.join(command)} failed ({proc.returncode}):\n{proc.stdout}{proc.stderr}")
    return proc.stdout


def deb_contents():
    """{path: is_directory} of the Debian package's data."""
    contents = {}
    for line in run("dpkg-deb", "--contents", ARGS.deb).splitlines():
        path = line.split()[-1].lstrip(".").rstrip("/")
        if path:
            contents[path] = line.startswith("d")
    return contents


class DebianPackage(unittest.TestCase):
    def test_lintian_finds_no_error_or_warning(self):
        # Pedantic and experimental tags too, so that the output shows everything lintian has to
        # say; only errors and warnings fail the test.
        proc = subprocess.run(["lintian", "--info", "--pedantic", "--display-experimental", "--fail-on",
                               "error,warning", ARGS.deb], capture_output=True, text=True, timeout=300)
        print(f"\nlintian {ARGS.deb}:\n{proc.stdout}{proc.stderr}(end of lintian's output)", file=sys.stderr)
        tags = re.findall(r"(?m)^([EW]): .*$", proc.stdout)
        self.assertEqual(tags, [], proc.stdout)
        self.assertEqual(proc.returncode, 0, proc.stderr)

    def test_files(self):
        contents = deb_contents()
        for path in ["/usr/games/swishy", "/usr/share/man/man6/swishy.6.gz", "/usr/share/doc/swishy/copyright",
                     "/usr/share/doc/swishy/changelog.gz", "/usr/share/applications/io.github.swishy.Swishy.desktop",
                     "/usr/share/metainfo/io.github.swishy.Swishy.metainfo.xml"]:
            with self.subTest(path=path):
                self.assertIs(contents.get(path), False)

    def test_declares_what_the_program_loads_at_run_time(self):
        fields = dict(re.findall(r"(?m)^ ?([A-Za-z-]+): (.*)$", run("dpkg-deb", "--info", ARGS.deb)))
        depends = {d.split()[0] for d in fields["Depends"].split(", ")}
        # Qt's X11 platform plugin is in libqt6gui6 (the binary links that, so shlibdeps names it).
        self.assertIn("libqt6gui6", depends)
        self.assertEqual(fields.get("Recommends"), "fonts-lato, qt6-wayland")
        self.assertEqual(fields["Section"], "games")


    def test_licence_is_stated_where_tools_read_it(self):
        with tempfile.TemporaryDirectory() as root:
            run("dpkg-deb", "--extract", ARGS.deb, root)
            with open(os.path.join(root, "usr/share/doc/swishy/copyright")) as f:
                copyright = f.read()
            self.assertTrue(copyright.startswith(
                "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"), copyright)
            paragraphs = [dict(re.findall(r"(?m)^([A-Za-z-]+): ?(.*)$", p)) for p in copyright.split("\n\n")]
            everything = next(p for p in paragraphs if p.get("Files") == "*")
            self.assertEqual(everything.get("License"), "MIT")
            self.assertTrue(any(p.get("License") == "MIT" and "Files" not in p for p in paragraphs),
                            "no stand-alone paragraph with the MIT licence's text")
            metainfo = os.path.join(root, "usr/share/metainfo/io.github.swishy.Swishy.metainfo.xml")
            with open(metainfo) as f:
                text = f.read()
            self.assertIn("<project_license>MIT</project_license>", text)
            self.assertIn("<metadata_license>CC0-1.0</metadata_license>", text)
            proc = subprocess.run(["appstreamcli", "validate", "--no-net", metainfo], capture_output=True, text=True,
                                  timeout=120)
            self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)


class RpmPackage(unittest.TestCase):
    def test_licence(self):
        info = run("rpm", "-qpi", ARGS.rpm)
        print(f"\nrpm -qpi {ARGS.rpm}:\n{info}", file=sys.stderr)
        self.assertRegex(info, r"(?m)^License\s*: MIT$")

    def test_same_files_as_the_debian_package(self):
        listed = run("rpm", "-qpl", ARGS.rpm).split()
        print(f"\nrpm -qpl {ARGS.rpm}:\n" + "\n".join(listed), file=sys.stderr)
        self.assertEqual(len(listed), len(set(listed)))
        deb_files = {p.replace("/usr/games/", "/usr/bin/") for p, d in deb_contents().items() if not d}
        # rpm lists a folder the package owns among its files: only the package's own folders.
        own_folders = {"/usr/share/swishy", "/usr/share/swishy/resources", "/usr/share/doc/swishy"}
        self.assertEqual(set(listed), deb_files | own_folders)

    def test_requires_the_libraries_the_binary_links(self):
        requires = run("rpm", "-qpR", ARGS.rpm).splitlines()
        print(f"\nrpm -qpR {ARGS.rpm}:\n" + "\n".join(requires), file=sys.stderr)
        needed = set(re.findall(r"\(NEEDED\).*\[(.+)\]", run("readelf", "--dynamic", ARGS.binary)))
        self.assertIn("libQt6Gui.so.6", needed)
        libraries = {r.split("(")[0] for r in requires if ".so" in r}
        self.assertEqual(libraries, needed)
        # Nothing else but rpm's own features: no shell for scripts, no stray file paths.
        others = [r for r in requires if ".so" not in r and not r.startswith(("rpmlib(", "rtld("))]
        self.assertEqual(others, [])
        self.assertEqual(run("rpm", "-qp", "--recommends", ARGS.rpm).split(), ["font(lato)"])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--deb", required=True)
    parser.add_argument("--rpm", required=True)
    parser.add_argument("--binary", required=True, help="the program as the RPM's build made it")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
