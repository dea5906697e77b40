#!/usr/bin/env python3
"""Fuzzes the real `swishy --replay` binary from the scripts users start from: the demo script and
the commands of the README's replay table. Each case is one of them damaged the way the seeded fuzz
suites damage scripts (bytes flipped, inserted and deleted, lines dropped, repeated and swapped,
numbers and words replaced by odd ones, lines spliced in from the other seeds, blanks and line ends
of every kind), fed through standard input or a file. Every run must end with status 0 or 2 within
10 seconds; a case that does not is kept in the output folder with what it did.

Frame counts written by the fuzzer stay at 20000 or below (a script may ask for a simulated day,
which takes minutes: that belongs to the soak, not to this check).

    replay_process_fuzz.py --swishy=PATH [--seconds=300] [--seed=N] [--keep=DIR]
"""

import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LIMIT = 10  # seconds any one run may take

ODD_NUMBERS = ["0", "-0", "1e308", "1e309", "-1e309", "nan", "NaN", "inf", "-inf", "0x10", "1e", "1.", ".5",
               "+1", "--1", "1e-400", "16384", "16384.0000001", "20000", "5184001", "9223372036854775808",
               "-1", "1_000", "\uff11", "12abc", "", "4.9e-324", "1000000", "1000000.1", "-999999.9"]
ODD_WORDS = ["space", "alt", "right", "left", "sor", "Classic", "Game Boy", "gameboy", "NOIR", "vaporwave",
             "Vaporwave", "blueprint", "low", "Medium", "high air resistance", "highest", "out.png", ".png",
             "a b.png", "x.PNG", "\xff\xfe", "#", "\u00e9.png", "../x.png", "/dev/full.png", "\x1b[2J"]
WORDS = ["size", "frames", "state", "snapshot", "theme", "air", "press", "drag", "release", "rpress", "opress",
         "pointer", "key", "flip", "stand", "reset-ball", "reset-score"]
BLANKS = [" ", "\t", "  ", "\v", "\f", "\r"]
ENDS = ["\n", "\r\n", "\n\n", ""]


def readme_script():
    """The README's replay table as a script: each command with example arguments."""
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        text = f.read()
    table = text[text.index("| command | does |"):]
    table = table[:table.index("\n\n")]
    values = {"W": "1920", "H": "1080", "N": "30", "X": "420", "Y": "27", "FILE.png": "shot.png",
              "ID": "noir", "NAME": "Game Boy"}
    lines = []
    for row in table.splitlines()[2:]:
        for command in re.findall(r"`([^`]+)`", row.split("|")[1]):
            words = command.split()
            named = dict(values, NAME="High") if words[0] == "air" else values
            lines.append(" ".join(named.get(w, w) for w in words))
    return "\n".join(lines) + "\n"


def seeds():
    with open(os.path.join(ROOT, "demo", "basket.replay"), encoding="utf-8") as f:
        demo = f.read()
    return [demo, readme_script()]


def bounded(line):
    """Keeps a frame count the fuzzer wrote within 20000."""
    parts = line.split()
    if len(parts) == 2 and parts[0] == "frames" and parts[1].isdigit() and int(parts[1]) > 20000:
        return "frames " + str(int(parts[1]) % 20001)
    return line


def damage(rng, script, others):
    lines = script.split("\n")
    for _ in range(rng.randint(1, 6)):
        kind = rng.randrange(10)
        i = rng.randrange(len(lines)) if lines else 0
        if not lines:
            lines = [rng.choice(WORDS)]
        elif kind == 0:
            del lines[i]
        elif kind == 1:
            lines.insert(i, lines[i])
        elif kind == 2:
            j = rng.randrange(len(lines))
            lines[i], lines[j] = lines[j], lines[i]
        elif kind == 3:  # a number or word replaced
            words = lines[i].split(" ")
            k = rng.randrange(len(words))
            words[k] = rng.choice(ODD_NUMBERS if rng.random() < 0.6 else ODD_WORDS)
            lines[i] = " ".join(words)
        elif kind == 4:  # a line spliced in from another seed
            other = rng.choice(others).split("\n")
            lines.insert(i, rng.choice(other))
        elif kind == 5:  # a new command with arguments
            args = [rng.choice(ODD_NUMBERS + ODD_WORDS) for _ in range(rng.randint(0, 3))]
            lines.insert(i, " ".join([rng.choice(WORDS)] + args))
        elif kind == 6 and lines[i]:  # bytes flipped
            b = bytearray(lines[i].encode("utf-8", "surrogateescape"))
            b[rng.randrange(len(b))] = rng.randrange(256)
            lines[i] = b.decode("utf-8", "surrogateescape")
        elif kind == 7 and lines[i]:  # a byte deleted or inserted
            k = rng.randrange(len(lines[i]))
            lines[i] = lines[i][:k] + (chr(rng.randrange(1, 256)) if rng.random() < 0.5 else "") + lines[i][k + 1:]
        elif kind == 8:  # blanks and comments
            lines[i] = rng.choice(BLANKS) + lines[i] + (rng.choice(BLANKS) + "# note" if rng.random() < 0.3 else "")
        else:
            lines = lines[:i] if rng.random() < 0.5 else lines[i:]
    lines = [bounded(l) for l in lines]
    end = rng.choice(ENDS)
    return end.join(lines) + (end if rng.random() < 0.8 else "")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--swishy", required=True)
    parser.add_argument("--seconds", type=float, default=300)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    parser.add_argument("--keep", default=os.path.join(tempfile.gettempdir(), "swishy-replay-fuzz-failures"))
    args = parser.parse_args()
    args.swishy = os.path.abspath(args.swishy)
    rng = random.Random(args.seed)
    base = seeds()
    work = tempfile.mkdtemp(prefix="swishy-replay-fuzz-")
    env = {k: v for k, v in os.environ.items() if k not in ("SWISHY_SNAPSHOT", "SWISHY_TEST_CONTROL")}
    env.update(XDG_CONFIG_HOME=os.path.join(work, "config"), QT_QPA_PLATFORM="offscreen",
               DBUS_SESSION_BUS_ADDRESS="disabled:")
    statuses, failures, longest, runs = {}, 0, 0.0, 0
    deadline = time.monotonic() + args.seconds
    try:
        while time.monotonic() < deadline:
            script = damage(rng, rng.choice(base), base).encode("utf-8", "surrogateescape")
            as_file = rng.random() < 0.3
            cwd = os.path.join(work, "run")
            shutil.rmtree(cwd, ignore_errors=True)
            os.makedirs(cwd)
            if as_file:
                with open(os.path.join(cwd, "case.replay"), "wb") as f:
                    f.write(script)
            command = [args.swishy, "--replay", "case.replay" if as_file else "-"]
            start = time.monotonic()
            try:
                proc = subprocess.run(command, input=None if as_file else script, stdin=subprocess.DEVNULL if as_file else None,
                                      capture_output=True, env=env, cwd=cwd, timeout=LIMIT)
                status, problem = proc.returncode, None
            except subprocess.TimeoutExpired:
                status, problem = "timeout", f"ran over {LIMIT} s"
            took = time.monotonic() - start
            longest = max(longest, took)
            runs += 1
            statuses[status] = statuses.get(status, 0) + 1
            if problem is None and status not in (0, 2):
                problem = f"exit status {status}: {proc.stderr[-300:]!r}"
            if problem:
                failures += 1
                os.makedirs(args.keep, exist_ok=True)
                name = os.path.join(args.keep, f"case-{args.seed}-{runs}.replay")
                with open(name, "wb") as f:
                    f.write(script)
                print(f"FAIL {name} ({'file' if as_file else 'stdin'}): {problem}", file=sys.stderr)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"seed {args.seed}: {runs} runs in {args.seconds:.0f} s, exit statuses {statuses}, "
          f"longest run {longest:.2f} s, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
