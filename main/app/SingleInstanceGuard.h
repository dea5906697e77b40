// SPDX-License-Identifier: MIT
// Keeps the desktop toy to one running copy per settings folder. The headless replay mode does
// not use it: any number of replays may run beside the toy and each other.
#pragma once

#include <filesystem>
#include <vector>

namespace swishy {

// Takes the instance lock (SingleInstance.h) and keeps it until the process ends. Returns false
// when another Swishy holds it, after printing "Swishy is already running" on stderr with the
// holder's process id and the lock's folder, and telling that copy (which shows that it heard,
// SecondStart.h); `exitStatus` then gets the status to exit with: 0, or 1 when that copy does not
// answer within a second (it is stopped or stuck). When no lock file can be made, says why in
// one line on stderr and returns true: the toy runs without the check rather than not at all.
bool ensureSingleInstance(int* exitStatus = nullptr);

// Where this process listens for second starts: the cache folder, else the runtime folder;
// none when it holds no lock.
std::vector<std::filesystem::path> secondStartDirectories();
// Notes the socket a second start should knock on in the lock file held.
void recordSecondStartSocket(const std::filesystem::path& socket);

}  // namespace swishy
