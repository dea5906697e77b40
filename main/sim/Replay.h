// SPDX-License-Identifier: MIT
// The headless replay mode: presents a HoopScene in a headless view on a virtual clock and runs a
// script's commands against it (see ReplayScript.h). Frames are exactly 1/60 s apart and run the
// same frame cycle as the on-screen view; every clock the scene and the pointer tick read is the
// virtual one, so a script gives the same output on any machine. Settings go through the
// installed settings store (the real program's file), so runs can be chained.
#pragma once

#include <iosfwd>
#include <string>

namespace swishy {

// Runs the script read from `in`, each line as it is read, holding one line at a time (an endless
// script runs in bounded memory). Writes `state` lines and `score N` lines to `out` and errors to
// `err`. Returns the exit status: 0 when the script ran to its end, 2 on a bad line or a failed
// command (one line on `err` naming the line number; the lines before it have run, nothing after
// it runs).
int runReplay(std::istream& in, std::ostream& out, std::ostream& err);

// Opens FILE (or standard input for "-") and runs it; a file that cannot be read is exit 2. A
// regular file is checked whole before it runs, so a malformed one runs nothing; standard input
// and other streams run as they come.
int runReplayFile(const std::string& file, std::ostream& out, std::ostream& err);

}  // namespace swishy
