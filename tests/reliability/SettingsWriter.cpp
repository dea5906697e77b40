// SPDX-License-Identifier: MIT
// Helper for the crash-safety test: saves settings through JsonSettingsStore in a tight loop
// until it is killed. Usage: swishy_settings_writer FILE
//
// It continues the counter found in the file, so counters only grow across runs. Each round
// writes "counter" = i, then "padding" = a string of i % 997 letters (so consecutive files differ
// in length and a torn file would show), then "themeID". After "counter" is saved it prints the
// line "saved i" on standard output, unbuffered: from then on the file must hold i or more.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

#include "platform/desktop/JsonSettingsStore.h"

namespace {

void say(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(STDOUT_FILENO, text.data(), text.size()) < 0) _exit(3);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    platform::JsonSettingsStore store(argv[1]);
    const std::array<const char*, 5> themes = {"sor", "gameboy", "noir", "vapor", "blueprint"};
    long long i = static_cast<long long>(store.doubleValue("counter").value_or(-1)) + 1;
    say("ready " + std::to_string(i));
    for (;; ++i) {
        if (!store.setDouble("counter", static_cast<double>(i))) return 1;
        say("saved " + std::to_string(i));
        if (!store.setString("padding", std::string(static_cast<std::size_t>(i % 997), 'p'))) return 1;
        if (!store.setString("themeID", themes[static_cast<std::size_t>(i) % themes.size()])) return 1;
    }
}
