// SPDX-License-Identifier: MIT
// The XDG autostart entry behind "Launch at Login": where it lives, what it says, how it is
// written and removed, and how failures leave things.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QTemporaryDir>

#include <filesystem>
#include <string>

#include "platform/desktop/LoginItem.h"
#include "tests/app/AppTestSupport.h"

namespace {

namespace fs = std::filesystem;
using platform::LoginItem;
using swishy::testing::ScopedEnv;
using swishy::testing::WithoutPermissionOverride;
using swishy::testing::readText;
using swishy::testing::writeText;

class LoginItemTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    fs::path root() const { return fs::path(dir.path().toStdString()); }
    fs::path entry() const { return root() / "autostart" / "swishy.desktop"; }
    LoginItem item() const { return LoginItem(entry().string(), "/opt/swishy/bin/swishy"); }

    QTemporaryDir dir;
};

TEST(LoginItemExec, QuotesAndEscapesByTheDesktopEntryRules) {
    struct Case {
        std::string program;
        std::string exec;
    };
    const Case cases[] = {
        {"/usr/bin/swishy", "/usr/bin/swishy"},
        {"/home/ann/My Apps/swishy", "\"/home/ann/My Apps/swishy\""},
        // Inside quotes ", `, $ and \ get a backslash; the string escape then doubles backslashes.
        {"/tmp/a\"b", "\"/tmp/a\\\\\"b\""},
        {"/tmp/$HOME/x", "\"/tmp/\\\\$HOME/x\""},
        {"/tmp/back`tick", "\"/tmp/back\\\\`tick\""},
        {"/tmp/back\\slash", "\"/tmp/back\\\\\\\\slash\""},
        // % starts a field code: doubled, with or without quotes.
        {"/opt/100%/swishy", "/opt/100%%/swishy"},
        {"/opt/a b/50%", "\"/opt/a b/50%%\""},
        {"/tmp/it's", "\"/tmp/it's\""},
        {"/tmp/tab\there", "\"/tmp/tab\\there\""},
        {"/tmp/line\nbreak", "\"/tmp/line\\nbreak\""},
    };
    for (const Case& c : cases) EXPECT_EQ(LoginItem::execValue(c.program), c.exec) << c.program;
}

TEST_F(LoginItemTest, RegisterWritesAnEnabledEntryAndUnregisterRemovesIt) {
    LoginItem login = item();
    EXPECT_EQ(login.state(), LoginItem::State::notRegistered);
    EXPECT_FALSE(fs::exists(root() / "autostart"));

    std::string error;
    ASSERT_TRUE(login.registerItem(&error)) << error;
    EXPECT_TRUE(login.isEnabled());
    const std::string text = readText(entry());
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(text.find("\nExec=/opt/swishy/bin/swishy\n"), std::string::npos);
    EXPECT_EQ(text.find("Hidden"), std::string::npos);
    // Written through a temporary file: nothing else is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(root() / "autostart"), fs::directory_iterator{}), 1);

    ASSERT_TRUE(login.unregisterItem(&error)) << error;
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_EQ(login.state(), LoginItem::State::notRegistered);
    // Nothing to remove is no failure.
    EXPECT_TRUE(login.unregisterItem(&error));
}

TEST_F(LoginItemTest, AHiddenEntryIsDisabledAndRegisteringReplacesIt) {
    struct Case {
        const char* text;
        LoginItem::State state;
    };
    const Case cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=swishy\nHidden=true\n", LoginItem::State::disabled},
        {"[Desktop Entry]\nHidden = true\r\nExec=swishy\n", LoginItem::State::disabled},
        {"[Desktop Entry]\nHidden=false\n", LoginItem::State::enabled},
        // Only the [Desktop Entry] group counts; comments are not keys.
        {"[Desktop Entry]\nExec=swishy\n[Desktop Action x]\nHidden=true\n", LoginItem::State::enabled},
        {"[Desktop Entry]\n# Hidden=true\n", LoginItem::State::enabled},
        {"", LoginItem::State::enabled},
    };
    LoginItem login = item();
    for (const Case& c : cases) {
        writeText(entry(), c.text);
        EXPECT_EQ(login.state(), c.state) << c.text;
    }

    writeText(entry(), cases[0].text);
    ASSERT_TRUE(login.registerItem());
    EXPECT_TRUE(login.isEnabled());
    EXPECT_EQ(readText(entry()), login.entryText());
}

TEST_F(LoginItemTest, FailuresReportTheReasonAndLeaveTheEntryAsItWas) {
    // A plain file where the autostart folder should be: no folder, no entry.
    writeText(root() / "autostart", "in the way");
    LoginItem blocked = item();
    std::string error;
    EXPECT_FALSE(blocked.registerItem(&error));
    EXPECT_NE(error.find(entry().string()), std::string::npos) << error;
    EXPECT_FALSE(blocked.isEnabled());
    fs::remove(root() / "autostart");

    // A read-only folder, with and without an entry in it.
    fs::create_directories(root() / "autostart");
    LoginItem login = item();
    {
        ::chmod((root() / "autostart").c_str(), 0555);
        WithoutPermissionOverride asAnyUser;
        error.clear();
        EXPECT_FALSE(login.registerItem(&error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(login.isEnabled());
        EXPECT_FALSE(fs::exists(entry()));
    }
    ::chmod((root() / "autostart").c_str(), 0755);
    ASSERT_TRUE(login.registerItem());
    const std::string before = readText(entry());
    {
        ::chmod((root() / "autostart").c_str(), 0555);
        WithoutPermissionOverride asAnyUser;
        error.clear();
        EXPECT_FALSE(login.unregisterItem(&error));
        EXPECT_NE(error.find("cannot remove"), std::string::npos) << error;
        EXPECT_TRUE(login.isEnabled());
    }
    ::chmod((root() / "autostart").c_str(), 0755);
    EXPECT_EQ(readText(entry()), before);
}

TEST(LoginItemPaths, EntryFollowsXdgConfigHomeAndProgramIsThisExecutable) {
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/srv/conf");
        EXPECT_EQ(LoginItem::defaultEntryPath(), "/srv/conf/autostart/swishy.desktop");
    }
    for (std::optional<std::string> unusable : {std::optional<std::string>(), std::optional<std::string>(""),
                                                std::optional<std::string>("relative/conf")}) {
        ScopedEnv xdg("XDG_CONFIG_HOME", unusable);
        ScopedEnv home("HOME", "/home/ann");
        EXPECT_EQ(LoginItem::defaultEntryPath(), "/home/ann/.config/autostart/swishy.desktop");
    }
    const std::string program = LoginItem::runningProgram();
    ASSERT_FALSE(program.empty());
    EXPECT_TRUE(fs::path(program).is_absolute());
    EXPECT_TRUE(fs::equivalent(program, "/proc/self/exe"));
}

}  // namespace
