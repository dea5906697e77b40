// SPDX-License-Identifier: MIT
// Crash safety of the settings file: a process saving settings in a burst is killed with SIGKILL
// at random (seeded) moments, many times over, and after every kill the file must be absent (only
// before the first save ever) or a whole JSON object: every save the writer reported done is in
// it, nothing newer than the save in progress, its values belong together, the keys this program
// does not know are still there, and no reader ever found it corrupt. The writer is a small helper
// on JsonSettingsStore (exact bookkeeping, hundreds of kills) and, in a second test, the real
// program in replay mode switching themes.
//
// The kill moments are random delays on the real clock: the point is to land at arbitrary places
// inside a save, which no virtual clock can reach.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/Reliability.h"

extern char** environ;

namespace swishy::reliability {
namespace {

namespace fs = std::filesystem;

const std::set<std::string> kThemes = {"sor", "gameboy", "noir", "vapor", "blueprint"};
const char* const kSeedFile = "{\"keep\": \"me\", \"unknown\": [1, {\"x\": null}], \"hoopFlipped\": true}\n";

// A child process whose standard output comes through a pipe.
class Child {
public:
    Child(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        std::vector<std::string> env = extraEnv;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);  // the first setting of a name wins
        std::vector<char*> argv, envp;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
    }
    ~Child() {
        kill();
        if (out_ >= 0) ::close(out_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }

    // Reads output until a line starting with `prefix` has arrived or `seconds` have passed.
    bool waitFor(const std::string& prefix, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (output_.find(prefix) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            if (!readSome()) return false;
        }
        return true;
    }

    // SIGKILL, reap, and collect whatever it printed. Returns the exit status as waitpid gives it.
    int kill() {
        if (pid_ <= 0) return 0;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        while (readSome()) {
        }
        return status;
    }

    const std::string& output() const { return output_; }

private:
    bool readSome() {
        char buf[4096];
        const ssize_t n = ::read(out_, buf, sizeof buf);
        if (n <= 0) return false;
        output_.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

void pause(Rng& rng, double maxMs) {
    std::this_thread::sleep_for(std::chrono::microseconds(rng.between(0, static_cast<long long>(maxMs * 1000))));
}

std::optional<QJsonObject> readObject(const fs::path& file, std::string& why) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string bytes = s.str();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), &error);
    if (error.error != QJsonParseError::NoError) {
        why = "not JSON (" + error.errorString().toStdString() + ") in " + std::to_string(bytes.size()) + " bytes";
        return std::nullopt;
    }
    if (!doc.isObject()) {
        why = "not a JSON object";
        return std::nullopt;
    }
    return doc.object();
}

// The unknown keys of the seed file, unchanged.
std::string seedKept(const QJsonObject& o) {
    if (o.value("keep") != QJsonValue("me")) return "the unknown key \"keep\" was lost";
    const QJsonArray want = {1, QJsonObject{{"x", QJsonValue::Null}}};
    if (o.value("unknown") != QJsonValue(want)) return "the unknown key \"unknown\" was lost or changed";
    return {};
}

// Files beside the settings that a killed save left behind (temporary files of atomic saves);
// `example` learns one name.
int leftovers(const fs::path& dir, std::string* example = nullptr) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().filename() == "settings.json") continue;
        ++n;
        if (example) *example = e.path().filename().string();
    }
    return n;
}

// Whether a reader found the settings corrupt and moved the file aside.
bool movedAside(const fs::path& dir) {
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("settings.json.corrupt", 0) == 0) return true;
    return false;
}

long long lastSaved(const std::string& output) {
    long long last = -1;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        // A line cut short by the kill has no line end and is not counted.
        if (in.eof()) break;
        if (line.rfind("saved ", 0) == 0) last = std::stoll(line.substr(6));
    }
    return last;
}

TEST(CrashSafety, SettingsWriterKilledMidSaveLeavesAWholeFile) {
    const std::uint64_t seed = seedOr(0xdead);
    const long long series = caseCount(10, 200);
    constexpr int kKillsPerSeries = 25;
    Rng rng(seed);
    long long kills = 0, killsBeforeReady = 0, maxLeftovers = 0, saves = 0;
    std::string leftoverName;

    for (long long k = 0; k < series; ++k) {
        ScratchDir dir("swishy-crash");
        ASSERT_TRUE(dir.ok());
        const fs::path file = dir.path() / "settings.json";
        const bool seeded = k % 3 != 2;  // every third series starts with no file at all
        if (seeded) std::ofstream(file) << kSeedFile;
        long long floor = -1;  // the counter the file must hold at least (-1: none yet)
        std::string lastPadding = "-";

        for (int round = 0; round < kKillsPerSeries; ++round) {
            Child writer({SWISHY_SETTINGS_WRITER, file.string()}, {});
            ASSERT_TRUE(writer.started());
            // Most kills land during the burst of saves; some during start-up or the first save.
            if (rng.chance(0.8)) {
                ASSERT_TRUE(writer.waitFor("ready", 20)) << "the writer did not start";
                pause(rng, 25);
            } else {
                ++killsBeforeReady;
                pause(rng, 8);
            }
            const int status = writer.kill();
            ++kills;
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
                << "the writer stopped on its own (status " << status << "): " << writer.output();
            const long long acked = lastSaved(writer.output());
            const std::string where = "series " + std::to_string(k) + ", kill " + std::to_string(round) + ", seed " +
                                      std::to_string(seed);

            ASSERT_FALSE(movedAside(dir.path())) << "a writer found the file corrupt; " << where;
            if (!fs::exists(file)) {
                ASSERT_TRUE(!seeded && floor < 0 && acked < 0) << "the settings file disappeared; " << where;
                continue;
            }
            std::string why;
            const std::optional<QJsonObject> o = readObject(file, why);
            ASSERT_TRUE(o) << "the settings file is " << why << "; " << where;
            if (seeded) {
                ASSERT_EQ(seedKept(*o), "") << where;
                ASSERT_EQ(o->value("hoopFlipped"), QJsonValue(true)) << where;
            }

            const QJsonValue counter = o->value("counter");
            if (counter.isUndefined()) {
                // Only a seed file that no save has reached yet.
                ASSERT_TRUE(seeded && floor < 0 && acked < 0) << "the counter was lost; " << where;
                continue;
            }
            ASSERT_TRUE(counter.isDouble()) << where;
            const long long c = static_cast<long long>(counter.toDouble());
            ASSERT_EQ(static_cast<double>(c), counter.toDouble()) << where;
            // Every save reported done is there, and at most the one in progress beyond it.
            const long long low = std::max(floor, acked);
            ASSERT_GE(c, low) << "a save reported done is missing; " << where;
            ASSERT_LE(c, low + 1) << "the file is ahead of the writer; " << where;
            // The values belong together: the padding of this counter, of the one before, or the
            // one the file held at the last kill (a writer killed between the two saves of a
            // round leaves the old padding for the next writer to carry on).
            const QJsonValue padding = o->value("padding");
            if (!padding.isUndefined()) {
                const std::string p = padding.toString().toStdString();
                ASSERT_TRUE(p == std::string(static_cast<std::size_t>(c % 997), 'p') ||
                            p == std::string(static_cast<std::size_t>((c + 996) % 997), 'p') || p == lastPadding)
                    << "padding of " << p.size() << " letters beside counter " << c << "; " << where;
                lastPadding = p;
            }
            const QJsonValue theme = o->value("themeID");
            if (!theme.isUndefined()) {
                ASSERT_TRUE(kThemes.count(theme.toString().toStdString())) << where;
            }
            saves += c - floor;
            floor = c;
            maxLeftovers = std::max<long long>(maxLeftovers, leftovers(dir.path(), &leftoverName));
        }
    }
    std::printf("[ crash safety ] %lld kills (%lld before the writer was ready), about %lld saves completed; "
                "at most %lld other files left beside the settings%s%s\n",
                kills, killsBeforeReady, saves, maxLeftovers, leftoverName.empty() ? "" : ", such as ",
                leftoverName.c_str());
}

// The real program: `swishy --replay` switching themes (each switch saves the settings), killed
// at random moments from start-up on.
TEST(CrashSafety, ReplayKilledWhileSavingThemesLeavesAWholeFile) {
    const std::uint64_t seed = seedOr(0xbeef);
    const long long kills = caseCount(30, 500);
    Rng rng(seed);
    ScratchDir dir("swishy-crash-replay");
    ASSERT_TRUE(dir.ok());
    const fs::path config = dir.path() / "config";
    const fs::path file = config / "swishy" / "settings.json";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << kSeedFile;
    const fs::path script = dir.path() / "themes.replay";
    {
        std::ofstream out(script);
        for (int i = 0; i < 20000; ++i) out << "theme " << *std::next(kThemes.begin(), i % 5) << "\n";
    }
    const std::vector<std::string> env = {"XDG_CONFIG_HOME=" + config.string(), "HOME=" + dir.path().string()};
    int sawThemes = 0;
    for (long long k = 0; k < kills; ++k) {
        Child swishy({SWISHY_BINARY, "--replay", script.string()}, env);
        ASSERT_TRUE(swishy.started());
        pause(rng, 400);
        const int status = swishy.kill();
        const std::string where = "kill " + std::to_string(k) + ", seed " + std::to_string(seed);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the replay ended on its own; " << where;
        ASSERT_FALSE(movedAside(file.parent_path())) << "a run found the file corrupt; " << where;
        std::string why;
        const std::optional<QJsonObject> o = readObject(file, why);
        ASSERT_TRUE(o) << "the settings file is " << why << "; " << where;
        ASSERT_EQ(seedKept(*o), "") << where;
        const QJsonValue theme = o->value("themeID");
        if (!theme.isUndefined()) {
            ASSERT_TRUE(kThemes.count(theme.toString().toStdString())) << where;
            ++sawThemes;
        }
    }
    // Most runs got far enough to save a theme: the kills did land among the saves.
    EXPECT_GT(sawThemes, kills / 2);
    std::printf("[ crash safety ] swishy --replay killed %lld times; at most %d temporary files left\n", kills,
                leftovers(file.parent_path()));
}

}  // namespace
}  // namespace swishy::reliability
