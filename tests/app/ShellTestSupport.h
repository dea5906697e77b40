// SPDX-License-Identifier: MIT
// A launched delegate on Qt's offscreen platform with settings in memory, a manual clock, the log
// lines kept and its login item in a folder of its own, for the shell tests.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "main/app/AppDelegate.h"
#include "main/scene/HoopScene.h"
#include "platform/desktop/Services.h"
#include "platform/desktop/SettingsStore.h"
#include "tests/app/OffscreenApp.h"

namespace swishy::testing {

class KeptLog : public platform::SystemLog {
public:
    void line(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

class ShellTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplication(); }

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        clock.wall = 1.7e9;
        platform::Services s = platform::defaultServices();
        s.settings = &settings;
        s.clock = &clock;
        s.log = &log;
        previous = platform::installServices(s);
        settings.setBool(AppDelegate::launchedBeforeKey, true);
    }

    void TearDown() override {
        delegate.reset();
        platform::installServices(previous);
    }

    // Where the login item goes: a folder of the test's own, never the user's autostart folder.
    std::filesystem::path autostart() const { return std::filesystem::path(dir.path().toStdString()) / "autostart"; }

    AppDelegate& launch() {
        delegate = std::make_unique<AppDelegate>();
        delegate->loginItem = platform::LoginItem((autostart() / "swishy.desktop").string(), "/opt/swishy/swishy");
        delegate->beep = [] {};
        delegate->applicationDidFinishLaunching();
        QCoreApplication::processEvents();  // the window is exposed
        return *delegate;
    }

    // The middle of the backboard, in scene points.
    platform::Point backboardCentre() const {
        const HoopScene& s = *delegate->scene;
        const platform::Rect board = s.geometry->backboardRect();
        const platform::Point root = s.hoopRoot->position();
        return {root.x + board.midX(), root.y + board.midY()};
    }

    QTemporaryDir dir;
    platform::MemorySettingsStore settings;
    platform::ManualClock clock;
    KeptLog log;
    platform::Services previous{};
    std::unique_ptr<AppDelegate> delegate;
};

}  // namespace swishy::testing
