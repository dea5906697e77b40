// Keeps the desktop toy to one running copy per user. The headless replay mode does not use it:
// any number of replays may run beside the toy and each other.
#pragma once

#include <filesystem>

namespace swishy {

// Takes the per-user instance lock and keeps it until the process ends. Returns false when
// another Swishy holds it, after printing "Swishy is already running" on stderr; the caller
// then exits with status 0. When no lock file can be made, says why in one line on stderr and
// returns true: the toy runs without the check rather than not at all.
// A second start also tells the running copy, which shows that it heard (SecondStart.h).
bool ensureSingleInstance();

// The directory of the lock this process holds; empty when it holds none.
std::filesystem::path singleInstanceDirectory();

}  // namespace swishy
