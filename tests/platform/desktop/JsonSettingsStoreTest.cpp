#include "platform/desktop/JsonSettingsStore.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>
#include <sys/stat.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cmath>
#include <limits>

#include "tests/platform/desktop/TestSupport.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using platform::testing::countLines;
using platform::testing::readBytes;
using platform::testing::ScopedEnv;
using platform::testing::writeBytes;

class JsonSettingsStoreTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    fs::path dir() const { return fs::path(tmp.path().toStdString()); }
    fs::path file() const { return dir() / "swishy" / "settings.json"; }

    QJsonObject fileObject() const {
        const std::string bytes = readBytes(file());
        return QJsonDocument::fromJson(QByteArray::fromStdString(bytes)).object();
    }
    // Files other than settings.json and the corrupt files kept, e.g. a temporary file left behind.
    std::vector<std::string> strayFiles() const {
        std::vector<std::string> stray;
        for (const auto& e : fs::directory_iterator(file().parent_path())) {
            const std::string name = e.path().filename().string();
            if (name != "settings.json" && name.rfind("settings.json.corrupt", 0) != 0) stray.push_back(name);
        }
        return stray;
    }
    // The corrupt files moved aside, oldest first (their names sort by time).
    std::vector<fs::path> corruptCopies() const {
        std::vector<fs::path> copies;
        for (const auto& e : fs::directory_iterator(file().parent_path()))
            if (e.path().filename().string().rfind("settings.json.corrupt-", 0) == 0) copies.push_back(e.path());
        std::sort(copies.begin(), copies.end());
        return copies;
    }
};

TEST_F(JsonSettingsStoreTest, ValuesRoundTripThroughTheFile) {
    ASSERT_TRUE(tmp.isValid());
    const double third = 1.0 / 3.0;
    {
        JsonSettingsStore store(file().string());
        EXPECT_FALSE(fs::exists(file())) << "reading must not create the file";
        EXPECT_TRUE(store.setBool("hoopFlipped", true));
        EXPECT_TRUE(store.setBool("showStand", false));
        EXPECT_TRUE(store.setDouble("hoopOriginX", 1234.5));
        EXPECT_TRUE(store.setDouble("third", third));
        EXPECT_TRUE(store.setDouble("negative", -0.1));
        EXPECT_TRUE(store.setDouble("whole", 300.0));
        EXPECT_TRUE(store.setString("themeID", "classic"));
        EXPECT_TRUE(store.setString("empty", ""));
        EXPECT_TRUE(store.setString("tricky", "quote \" backslash \\ newline \n \xc3\xbc \xe2\x9b\xb9"));
        EXPECT_TRUE(fs::exists(file())) << "the first write creates the directory and the file";
    }
    JsonSettingsStore again(file().string());
    EXPECT_EQ(again.boolValue("hoopFlipped"), true);
    EXPECT_EQ(again.boolValue("showStand"), false);
    EXPECT_EQ(again.doubleValue("hoopOriginX"), 1234.5);
    EXPECT_EQ(again.doubleValue("third"), third) << "doubles survive the text form exactly";
    EXPECT_EQ(again.doubleValue("negative"), -0.1);
    EXPECT_EQ(again.doubleValue("whole"), 300.0);
    EXPECT_EQ(again.stringValue("themeID"), "classic");
    EXPECT_EQ(again.stringValue("empty"), "");
    EXPECT_EQ(again.stringValue("tricky"), "quote \" backslash \\ newline \n \xc3\xbc \xe2\x9b\xb9");
    EXPECT_FALSE(again.exists("never written"));
}

TEST_F(JsonSettingsStoreTest, TypesStayApartAndOtherJsonTypesReadAsMissing) {
    writeBytes(file(), R"({"flag": true, "number": 1, "text": "true", "nothing": null,
                          "list": [1, 2], "object": {"a": 1}})");
    JsonSettingsStore store(file().string());

    EXPECT_EQ(store.boolValue("flag"), true);
    EXPECT_FALSE(store.doubleValue("flag"));
    EXPECT_FALSE(store.stringValue("flag"));

    EXPECT_EQ(store.doubleValue("number"), 1.0) << "a JSON integer is a double";
    EXPECT_FALSE(store.boolValue("number"));
    EXPECT_FALSE(store.stringValue("number"));

    EXPECT_EQ(store.stringValue("text"), "true");
    EXPECT_FALSE(store.boolValue("text"));
    EXPECT_FALSE(store.doubleValue("text"));

    for (const char* key : {"nothing", "list", "object"}) {
        EXPECT_FALSE(store.exists(key)) << key;
    }

    // A write keeps every key of the file, the ones read as missing included.
    ASSERT_TRUE(store.setString("themeID", "retro"));
    const QJsonObject saved = fileObject();
    EXPECT_EQ(saved.value("themeID").toString(), "retro");
    EXPECT_TRUE(saved.value("nothing").isNull());
    EXPECT_EQ(saved.value("list").toArray().size(), 2);
    EXPECT_EQ(saved.value("object").toObject().value("a").toInt(), 1);
    EXPECT_TRUE(saved.value("flag").toBool());

    // Overwriting with another type replaces the value.
    ASSERT_TRUE(store.setDouble("flag", 2.5));
    EXPECT_FALSE(store.boolValue("flag"));
    EXPECT_EQ(JsonSettingsStore(file().string()).doubleValue("flag"), 2.5);
}

TEST_F(JsonSettingsStoreTest, MissingFileIsEmptyWithoutAMessage) {
    ::testing::internal::CaptureStderr();
    JsonSettingsStore store(file().string());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(store.exists("themeID"));
    EXPECT_FALSE(fs::exists(file().parent_path())) << "nothing is created until a write";
}

TEST_F(JsonSettingsStoreTest, OnlyThisProgramsStaleTemporariesAreRemoved) {
    writeBytes(file(), R"({"themeID": "noir"})");
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
    struct Stray {
        const char* name;
        bool stale;
        bool removed;
    };
    const Stray strays[] = {
        {"settings.json.swishy-tmp-AbC123", true, true},    // what a killed save leaves
        {"settings.json.swishy-tmp-xyzabc", true, true},
        {"settings.json.swishy-tmp-XyZ789", false, false},  // a save that may still be running
        // The user's own files, however much they look like a random suffix.
        {"settings.json.BACKUP", true, false},
        {"settings.json.202412", true, false},
        {"settings.json.AbC123", true, false},
        {"settings.json.backup", true, false},
        {"settings.json.corrupt", true, false},
        {"settings.json.swishy-tmp-AbC1234", true, false},  // not a name a save makes
        {"other.json.swishy-tmp-AbC123", true, false},
    };
    for (const Stray& s : strays) {
        writeBytes(file().parent_path() / s.name, "{");
        if (s.stale) fs::last_write_time(file().parent_path() / s.name, old);
    }
    JsonSettingsStore store(file().string());
    EXPECT_EQ(store.stringValue("themeID"), "noir");
    for (const Stray& s : strays) EXPECT_EQ(fs::exists(file().parent_path() / s.name), !s.removed) << s.name;
}

TEST_F(JsonSettingsStoreTest, SavesLeaveOnlyTheSettingsFile) {
    JsonSettingsStore store(file().string());
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(store.setDouble("hoopOriginX", i));
    EXPECT_EQ(strayFiles(), std::vector<std::string>{});
    struct stat st{};
    ASSERT_EQ(stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "the settings file is the user's alone";
}

TEST_F(JsonSettingsStoreTest, CorruptFileIsReadAsEmptyAndKeptAside) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"not JSON", "hoopFlipped = yes\n"},
        {"truncated object", "{\"hoopFlipped\": true, \"themeID\": \"cla"},
        {"array", "[true, 1, \"classic\"]"},
        {"bare string", "\"classic\""},
        {"empty file", ""},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\xff", 11)},
        {"larger than the limit", "{\"themeID\": \"" + std::string(JsonSettingsStore::maxFileBytes, 'x') + "\"}"},
    };
    writeBytes(file().string() + ".corrupt", "a bad file of an older version");
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        writeBytes(file(), bytes);
        const auto before = corruptCopies();

        ::testing::internal::CaptureStderr();
        JsonSettingsStore store(file().string());
        const std::string err = ::testing::internal::GetCapturedStderr();

        EXPECT_FALSE(store.exists("hoopFlipped"));
        EXPECT_FALSE(store.exists("themeID"));
        EXPECT_EQ(countLines(err), 1) << err;
        EXPECT_NE(err.find(file().string()), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(file()));
        const auto after = corruptCopies();
        ASSERT_EQ(after.size(), std::min<std::size_t>(before.size() + 1, JsonSettingsStore::keptCorruptCopies))
            << "each bad file gets a copy of its own, up to the limit";
        EXPECT_EQ(readBytes(after.back()), bytes) << "the newest copy is this file, byte for byte";
        EXPECT_NE(err.find(after.back().string()), std::string::npos) << "the line names the copy: " << err;
        for (const fs::path& p : before) {
            if (std::find(after.begin(), after.end(), p) != after.end()) {
                EXPECT_NE(readBytes(p), bytes) << "an earlier copy was overwritten: " << p;
            }
        }

        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(store.setBool("showStand", true));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        const JsonSettingsStore reread(file().string());
        EXPECT_EQ(reread.boolValue("showStand"), true) << "the next save writes a good file";
        EXPECT_EQ(fileObject().size(), 1);
        EXPECT_EQ(corruptCopies(), after) << "the good save leaves the kept files alone";
    }
    EXPECT_EQ(readBytes(file().string() + ".corrupt"), "a bad file of an older version");
}

// Pruning the corrupt copies removes only names of the store's own shape; the user's files that
// merely start like one stay, however many corrupt files come after them.
TEST_F(JsonSettingsStoreTest, PruningLeavesTheUsersLookalikesAlone) {
    const std::vector<std::string> users = {
        "settings.json.corrupt-",
        "settings.json.corrupt-2019-notes-KEEP",
        "settings.json.corrupt-20190101-120000.000000-KEEP",
        "settings.json.corrupt-20190101-120000.000000-1",
        "settings.json.corrupt-20190101-120000.00000x",
        "settings.json.corrupt-0",
    };
    for (const std::string& name : users) writeBytes(file().parent_path() / name, "the user's " + name);
    // One copy of the store's own shape, older than anything it makes now, is pruned in turn.
    const fs::path ownOld = file().parent_path() / "settings.json.corrupt-20190101-120000.000000-02";
    writeBytes(ownOld, "an old copy");
    for (int i = 0; i < JsonSettingsStore::keptCorruptCopies + 2; ++i) {
        writeBytes(file(), "not json " + std::to_string(i));
        ::testing::internal::CaptureStderr();
        JsonSettingsStore store(file().string());
        ::testing::internal::GetCapturedStderr();
    }
    for (const std::string& name : users) EXPECT_EQ(readBytes(file().parent_path() / name), "the user's " + name);
    EXPECT_FALSE(fs::exists(ownOld)) << "the oldest copy of the store's own is pruned";
    EXPECT_EQ(corruptCopies().size(), users.size() + JsonSettingsStore::keptCorruptCopies);
}

// The file may change while the program runs (a key added by hand, or by another version): a
// save keeps what is there and puts only this store's own values over it.
TEST_F(JsonSettingsStoreTest, KeysAddedToTheFileMeanwhileAreKeptAtTheNextSave) {
    writeBytes(file(), R"({"themeID": "noir", "hoopFlipped": true})");
    JsonSettingsStore store(file().string());
    ASSERT_TRUE(store.setString("themeID", "vapor"));
    writeBytes(file(), R"({"themeID": "sor", "hoopFlipped": true, "note": "added by hand", "future": {"x": [1]}})");
    ASSERT_TRUE(store.setString("airModeID", "low"));
    const QJsonObject saved = fileObject();
    EXPECT_EQ(saved.value("note").toString(), "added by hand");
    EXPECT_EQ(saved.value("future").toObject().value("x").toArray().size(), 1);
    EXPECT_EQ(saved.value("themeID").toString(), "vapor") << "this store's value wins for its own keys";
    EXPECT_EQ(saved.value("airModeID").toString(), "low");
    EXPECT_EQ(saved.value("hoopFlipped").toBool(), true);
    EXPECT_EQ(store.stringValue("note"), "added by hand");
}

TEST_F(JsonSettingsStoreTest, FailedSaveLeavesThePreviousFileIntact) {
    // A long value makes the file bigger than the file size limit set below, so that the save
    // fails while the temporary file is written, before it could be renamed over the old file.
    // (The limit works for root too, unlike a read-only directory.) A temporary file that an
    // earlier crash left behind is present as well and must not matter.
    const std::string big(4000, 'x');
    {
        JsonSettingsStore store(file().string());
        ASSERT_TRUE(store.setString("big", big));
        ASSERT_TRUE(store.setString("themeID", "classic"));
    }
    writeBytes(file().parent_path() / "settings.json.Ab12Cd", "{\"themeID\": \"stale");
    const std::string before = readBytes(file());
    ASSERT_GT(before.size(), 4000u);

    JsonSettingsStore store(file().string());
    ASSERT_EQ(store.stringValue("themeID"), "classic");

    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 2000;  // the stderr capture file stays far below this
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ::testing::internal::CaptureStderr();
    const bool saved = store.setString("themeID", "neon");
    const std::string err = ::testing::internal::GetCapturedStderr();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(countLines(err), 1) << err;
    EXPECT_NE(err.find(file().string()), std::string::npos) << err;
    EXPECT_EQ(readBytes(file()), before) << "the old file is untouched";
    EXPECT_EQ(strayFiles(), std::vector<std::string>{"settings.json.Ab12Cd"}) << "no new temporary file is left";
    EXPECT_EQ(store.stringValue("themeID"), "neon") << "the session goes on with the new value";
    EXPECT_EQ(JsonSettingsStore(file().string()).stringValue("themeID"), "classic");

    // Writing the same value again retries the save, although memory already holds it.
    EXPECT_TRUE(store.setString("themeID", "neon"));
    const JsonSettingsStore reread(file().string());
    EXPECT_EQ(reread.stringValue("themeID"), "neon");
    EXPECT_EQ(reread.stringValue("big"), big);
}

TEST_F(JsonSettingsStoreTest, UnwritableDirectoryFailsQuietlyAfterTheFirstMessage) {
    // The settings directory cannot be made: a regular file sits where it should be.
    writeBytes(dir() / "blocked", "a file, not a directory");
    const fs::path path = dir() / "blocked" / "swishy" / "settings.json";
    JsonSettingsStore store(path.string());

    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(store.setDouble("hoopOriginX", 10));
    const std::string first = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(countLines(first), 1) << first;
    EXPECT_NE(first.find(path.string()), std::string::npos) << first;
    EXPECT_EQ(store.doubleValue("hoopOriginX"), 10.0);

    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(store.setDouble("hoopOriginY", 20));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the same failure again is not repeated";
    EXPECT_EQ(store.doubleValue("hoopOriginY"), 20.0);

    // Once the obstacle is gone the next write saves everything held in memory.
    fs::remove(dir() / "blocked");
    EXPECT_TRUE(store.setBool("showStand", true));
    const JsonSettingsStore reread(path.string());
    EXPECT_EQ(reread.doubleValue("hoopOriginX"), 10.0);
    EXPECT_EQ(reread.doubleValue("hoopOriginY"), 20.0);
    EXPECT_EQ(reread.boolValue("showStand"), true);
}

TEST_F(JsonSettingsStoreTest, NonFiniteDoublesAreRefused) {
    JsonSettingsStore store(file().string());
    ASSERT_TRUE(store.setDouble("hoopOriginX", 42));
    const std::string before = readBytes(file());
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(bad);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(store.setDouble("hoopOriginX", bad));
        EXPECT_FALSE(store.setDouble("fresh", bad));
        EXPECT_EQ(countLines(::testing::internal::GetCapturedStderr()), 2);
        EXPECT_EQ(store.doubleValue("hoopOriginX"), 42.0) << "the stored value stays";
        EXPECT_FALSE(store.exists("fresh"));
        EXPECT_EQ(readBytes(file()), before);
    }
    EXPECT_EQ(JsonSettingsStore(file().string()).doubleValue("hoopOriginX"), 42.0);
}

TEST_F(JsonSettingsStoreTest, UnchangedValueIsNotWrittenAgain) {
    JsonSettingsStore store(file().string());
    ASSERT_TRUE(store.setDouble("hoopOriginX", 42));
    struct stat first {};
    ASSERT_EQ(stat(file().c_str(), &first), 0);
    // Each save renames a new file into place, so an unchanged inode means no save happened.
    EXPECT_TRUE(store.setDouble("hoopOriginX", 42));
    struct stat second {};
    ASSERT_EQ(stat(file().c_str(), &second), 0);
    EXPECT_EQ(first.st_ino, second.st_ino);

    EXPECT_TRUE(store.setDouble("hoopOriginX", 43));
    struct stat third {};
    ASSERT_EQ(stat(file().c_str(), &third), 0);
    EXPECT_NE(first.st_ino, third.st_ino);
}

TEST_F(JsonSettingsStoreTest, DefaultPathFollowsXdgConfigHome) {
    const std::string home = (dir() / "home").string();
    const std::string xdg = (dir() / "xdg").string();
    const std::string fallback = home + "/.config/swishy/settings.json";
    const std::vector<std::tuple<const char*, std::optional<std::string>, std::string>> cases = {
        {"set", xdg, xdg + "/swishy/settings.json"},
        {"unset", std::nullopt, fallback},
        {"empty", std::string(), fallback},
        {"relative, so invalid", std::string("relative/config"), fallback},
    };
    ScopedEnv homeEnv("HOME", home);
    for (const auto& [what, value, expected] : cases) {
        SCOPED_TRACE(what);
        ScopedEnv xdgEnv("XDG_CONFIG_HOME", value);
        EXPECT_EQ(JsonSettingsStore::defaultPath(), expected);
        JsonSettingsStore store;
        EXPECT_EQ(store.path(), expected);
        ASSERT_TRUE(store.setString("themeID", what));
        EXPECT_EQ(JsonSettingsStore(expected).stringValue("themeID"), what);
    }
}

// A relative $HOME names no place of the user's: the settings go under the home directory the
// password database gives, not under the folder the program was started in.
TEST_F(JsonSettingsStoreTest, RelativeHomeIsIgnored) {
    const passwd* pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    ScopedEnv xdgEnv("XDG_CONFIG_HOME", std::nullopt);
    for (const char* home : {"relhome", "./relhome", ""}) {
        SCOPED_TRACE(home);
        ScopedEnv homeEnv("HOME", std::string(home));
        EXPECT_EQ(JsonSettingsStore::defaultPath(), std::string(pw->pw_dir) + "/.config/swishy/settings.json");
    }
}

}  // namespace
}  // namespace platform
