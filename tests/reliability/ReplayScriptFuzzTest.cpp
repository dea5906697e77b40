// SPDX-License-Identifier: MIT
// Fuzzing the replay-script parser: scripts built from the command words with random arguments,
// the same scripts damaged byte by byte, and arbitrary text. The properties (a refused script
// names a line of the text; an accepted one holds values in range and reads back the same when
// written out again) are in FuzzChecks.h. Scripts that parse with small frame counts also run in
// the real replay mode, whose state lines must never carry a non-finite number.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "main/sim/Replay.h"
#include "main/sim/ReplayScript.h"
#include "platform/desktop/Services.h"
#include "tests/reliability/FuzzChecks.h"
#include "tests/reliability/Reliability.h"

namespace swishy::reliability {
namespace {

const std::vector<std::string>& commandWords() {
    static const std::vector<std::string> w = {"size",  "frames", "state",  "snapshot", "theme", "air",
                                               "press", "drag",   "release", "rpress",  "opress", "pointer",
                                               "key",   "flip",   "stand",  "reset-ball", "reset-score"};
    return w;
}

std::string randomNumber(Rng& rng) {
    static const std::vector<std::string> odd = {
        "0",    "-0",   "1e308", "1e309", "-1e309", "nan",  "NaN", "inf",      "-inf",   "0x10", "1e", "1.",
        ".5",   "+1",   "--1",   "1e-400", "16384", "16384.0000001", "5184000", "5184001", "9223372036854775807",
        "9223372036854775808", "-1", "1_000", "１", "12abc", "", "4.9e-324"};
    if (rng.chance(0.25)) return rng.pick(odd);
    char buf[40];
    const double v = rng.chance(0.5) ? static_cast<double>(rng.between(-3000, 20000)) : rng.real(-5000, 5000);
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, p);
}

std::string randomWord(Rng& rng) {
    static const std::vector<std::string> words = {"space", "alt",  "right", "left",      "sor",  "gameboy", "noir",
                                                   "vaporwave", "blueprint", "low", "medium", "high", "out.png",
                                                   ".png", "a b.png", "x.PNG", "\xff\xfe", "#", "é.png"};
    return rng.chance(0.8) ? rng.pick(words) : randomNumber(rng);
}

// One line: a command word (sometimes a wrong one) and zero to three arguments, with blanks,
// comments and line ends of every kind.
std::string randomLine(Rng& rng) {
    static const std::vector<std::string> blanks = {" ", " ", "\t", "  ", "\v", "\f", "\r"};
    std::string line;
    if (rng.chance(0.05)) return rng.chance(0.5) ? "" : "# just a comment";
    if (rng.chance(0.1)) line += rng.pick(blanks);
    line += rng.chance(0.93) ? rng.pick(commandWords()) : randomWord(rng);
    const int args = static_cast<int>(rng.chance(0.8) ? rng.between(0, 2) : rng.between(0, 4));
    for (int i = 0; i < args; ++i) line += rng.pick(blanks) + (rng.chance(0.7) ? randomNumber(rng) : randomWord(rng));
    if (rng.chance(0.1)) line += " # trailing";
    if (rng.chance(0.05)) line += "\r";
    return line;
}

std::string randomScript(Rng& rng, int maxLines) {
    std::string s;
    const int n = static_cast<int>(rng.between(0, maxLines));
    for (int i = 0; i < n; ++i) s += randomLine(rng) + "\n";
    if (rng.chance(0.3) && !s.empty()) s.pop_back();  // no line end after the last line
    return s;
}

TEST(ReplayScriptFuzz, GeneratedScriptsParseConsistently) {
    const std::uint64_t seed = seedOr(0x5c12e7);
    const long long cases = caseCount(100000, 10000000);
    Rng rng(seed);
    long long accepted = 0;
    for (long long i = 0; i < cases; ++i) {
        const std::string script = randomScript(rng, 8);
        const std::string problem = checkReplayScript(script);
        ASSERT_EQ(problem, "") << "case " << i << " of seed " << seed << "; script:\n" << script;
        std::istringstream in(script);
        accepted += !parseReplayScript(in).error;
    }
    // Enough scripts get through for the accepted-script properties to be exercised.
    EXPECT_GT(accepted, cases / 20);
}

TEST(ReplayScriptFuzz, DamagedAndArbitraryTextNeverCrashes) {
    const std::uint64_t seed = seedOr(0xda3a6e);
    const long long cases = caseCount(100000, 10000000);
    Rng rng(seed);
    for (long long i = 0; i < cases; ++i) {
        std::string text;
        if (rng.chance(0.7)) {
            text = randomScript(rng, 6);
            mutateBytes(rng, text, commandWords(), static_cast<int>(rng.between(1, 6)));
        } else {
            text.resize(static_cast<std::size_t>(rng.between(0, rng.chance(0.05) ? 200000 : 200)));
            for (char& c : text) c = static_cast<char>(rng.chance(0.6) ? rng.between(0x20, 0x7e) : rng.byte());
        }
        const std::string problem = checkReplayScript(text);
        ASSERT_EQ(problem, "") << "case " << i << " of seed " << seed;
    }
}

// Whatever an accepted script does, running it in the replay mode finishes with status 0 (or 2
// for a snapshot it cannot write) and every number in its state lines is finite.
TEST(ReplayScriptFuzz, AcceptedScriptsRunToTheirEnd) {
    const std::uint64_t seed = seedOr(0x2a9);
    const long long cases = caseCount(200, 20000);
    Rng rng(seed);
    platform::MemorySettingsStore settings;
    platform::Services s = platform::defaultServices();
    s.settings = &settings;
    const platform::Services previous = platform::installServices(s);
    long long ran = 0;
    for (long long i = 0; i < cases * 20 && ran < cases; ++i) {
        std::string script = randomScript(rng, 30);
        std::istringstream in(script);
        const ReplayParseResult parsed = parseReplayScript(in);
        if (parsed.error) continue;
        long long frames = 0;
        bool snapshot = false;
        for (const ReplayCommand& c : parsed.commands) {
            if (c.kind == ReplayCommand::Kind::Frames) frames += c.count;
            if (c.kind == ReplayCommand::Kind::Snapshot) snapshot = true;
        }
        if (frames > 2000 || snapshot) continue;  // long runs and files belong to the soak and the CLI tests
        ++ran;
        script += "\nstate\n";
        std::istringstream run(script);
        std::ostringstream out, err;
        const int status = runReplay(run, out, err);
        EXPECT_EQ(status, 0) << "seed " << seed << "; script:\n" << script << "\nstderr: " << err.str();
        EXPECT_EQ(out.str().find("null"), std::string::npos)
            << "a state line holds a non-finite number; seed " << seed << "; script:\n" << script << "\n" << out.str();
    }
    platform::installServices(previous);
    EXPECT_GT(ran, cases / 2);
}

}  // namespace
}  // namespace swishy::reliability
