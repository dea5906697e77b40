// SPDX-License-Identifier: MIT
// Soak through the replay mode itself: a random script of play (one simulated hour in CI, a day
// with SWISHY_LONG=1) run by runReplay, the same code as `swishy --replay`, with a `state` line
// after every batch. The script cannot see the ball, so grabs aim at the spawn point after a
// `reset-ball` (and grab the hoop when the ball is elsewhere). Each state line, read while the
// replay runs, must be whole JSON with only finite numbers and at most a few score pops, and the
// process's resident memory at the end must be as at the end of the first quarter.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "main/sim/Replay.h"
#include "platform/desktop/Services.h"
#include "tests/reliability/Reliability.h"

namespace swishy::reliability {
namespace {

// Looks at each line of the replay's output as it is written.
class LineChecker : public std::streambuf {
public:
    std::vector<long long> rss;
    std::string failure;
    long long states = 0;
    int maxPops = 0;

protected:
    int overflow(int c) override {
        if (c == traits_type::eof()) return 0;
        if (c != '\n') {
            line_ += static_cast<char>(c);
            return c;
        }
        if (line_.rfind("{", 0) == 0) check(line_);
        line_.clear();
        return c;
    }

private:
    void check(const std::string& line) {
        ++states;
        rss.push_back(residentBytes());
        if (!failure.empty()) return;
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line));
        if (!doc.isObject()) {
            failure = "a state line is not a JSON object: " + line;
            return;
        }
        // Non-finite numbers are written as null.
        if (line.find("null") != std::string::npos) {
            failure = "a state line holds a non-finite number: " + line;
            return;
        }
        const QJsonObject s = doc.object();
        const QJsonArray net = s.value("net").toArray();
        if (net.isEmpty()) failure = "a state line has no net: " + line;
        maxPops = std::max(maxPops, s.value("pops").toInt());
    }

    std::string line_;
};

std::string num(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

std::string randomScript(Rng& rng, long long frames) {
    std::ostringstream out;
    double w = 1920, h = 1080;
    long long total = 0;
    const auto run = [&](long long n) {
        out << "frames " << n << "\n";
        total += n;
    };
    // Ids and menu titles in the cases a person types them (an unknown name is refused, which
    // would end the soak).
    static const std::vector<std::string> themes = {"sor", "gameboy", "Noir", "vaporwave", "blueprint", "Game Boy"};
    static const std::vector<std::string> airs = {"low", "Medium", "high", "High Air Resistance"};
    static const std::vector<std::string> keys = {"space", "alt", "right"};
    while (total < frames) {
        switch (rng.between(0, 9)) {
        case 0: case 1: case 2: {  // grab at a spawn point, drag, fling
            out << "reset-ball\n";
            run(1);
            const double sx = rng.chance(0.5) ? std::min(420.0, 0.22 * w) : std::max(0.78 * w, w - 420);
            double x = sx + rng.real(-20, 20), y = 28 + rng.real(-10, 20);
            out << "pointer " << num(x) << " " << num(y) << "\n";
            run(1);
            out << "press " << num(x) << " " << num(y) << "\n";
            const int steps = static_cast<int>(rng.between(2, 60));
            const double tx = rng.real(-50, w + 50), ty = rng.real(-50, h + 50);
            for (int i = 1; i <= steps; ++i) {
                const double px = x + (tx - x) * i / steps, py = y + (ty - y) * i / steps;
                out << "pointer " << num(px) << " " << num(py) << "\ndrag " << num(px) << " " << num(py) << "\n";
                run(1);
            }
            out << "release " << num(tx) << " " << num(ty) << "\n";
            run(rng.between(10, 400));
            break;
        }
        case 3: {  // bounces
            const int n = static_cast<int>(rng.between(1, 6));
            for (int i = 0; i < n; ++i) {
                out << "key " << rng.pick(keys) << "\n";
                if (rng.chance(0.3)) out << (rng.chance(0.5) ? "rpress " : "opress ") << num(rng.real(0, w)) << " " << num(rng.real(0, h)) << "\n";
                run(rng.between(1, 30));
            }
            break;
        }
        case 4: {  // a press anywhere (often the hoop), dragged about
            double x = rng.real(0, w), y = rng.real(0, h * 0.6);
            out << "press " << num(x) << " " << num(y) << "\n";
            const int steps = static_cast<int>(rng.between(2, 60));
            for (int i = 0; i < steps; ++i) {
                x += rng.real(-40, 40);
                y += rng.real(-40, 40);
                out << "drag " << num(x) << " " << num(y) << "\n";
                run(1);
            }
            out << "release " << num(x) << " " << num(y) << "\n";
            run(rng.between(1, 200));
            break;
        }
        case 5: {
            static const std::vector<std::string> menu = {"flip", "stand", "reset-ball", "reset-score"};
            out << rng.pick(menu) << "\n";
            run(rng.between(1, 120));
            break;
        }
        case 6:
            out << (rng.chance(0.5) ? "theme " + rng.pick(themes) : "air " + rng.pick(airs)) << "\n";
            run(rng.between(1, 120));
            break;
        case 7:
            w = std::round(rng.real(480, 2600));
            h = std::round(rng.real(320, 1500));
            out << "size " << num(w) << " " << num(h) << "\n";
            run(rng.between(1, 120));
            break;
        default:
            out << "pointer " << num(rng.real(0, w)) << " " << num(rng.real(0, h)) << "\n";
            run(rng.between(30, 700));
            break;
        }
        out << "state\n";
    }
    return out.str();
}

TEST(ReplaySoak, AnHourOfScriptedPlayStaysFiniteAndFlat) {
    const std::uint64_t seed = seedOr(0x4e91a7);
    const long long frames = caseCount(216000, 24 * 216000);
    Rng rng(seed);
    const std::string script = randomScript(rng, frames);

    platform::MemorySettingsStore settings;
    platform::Services s = platform::defaultServices();
    s.settings = &settings;
    const platform::Services previous = platform::installServices(s);
    LineChecker checker;
    std::ostream out(&checker);
    std::ostringstream err;
    std::istringstream in(script);
    const int status = runReplay(in, out, err);
    platform::installServices(previous);

    ASSERT_EQ(status, 0) << err.str();
    ASSERT_EQ(checker.failure, "") << "seed " << seed;
    ASSERT_GE(checker.rss.size(), 8u);
    const std::size_t q = checker.rss.size() / 4;
    const long long early = *std::max_element(checker.rss.begin(), checker.rss.begin() + q);
    const long long late = *std::max_element(checker.rss.end() - q, checker.rss.end());
    if (kResidentMemoryMeaningful) {
        EXPECT_LE(late - early, 2 << 20) << "resident memory grew from " << early << " to " << late << " bytes";
    }
    EXPECT_LE(checker.maxPops, 6);
    std::printf("[ replay soak ] %lld frames, %lld state lines, pops at most %d; resident memory %.1f MB after the "
                "first quarter, %.1f MB at the end\n",
                frames, checker.states, checker.maxPops, early / 1048576.0, late / 1048576.0);
}

}  // namespace
}  // namespace swishy::reliability
