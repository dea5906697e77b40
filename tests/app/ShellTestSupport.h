// SPDX-License-Identifier: MIT
// A launched delegate on Qt's offscreen platform with settings in memory, a manual clock, the log
// lines kept and its login item in a folder of its own, for the shell tests. It shows the toy on
// a surface in memory with the capabilities the test asks for, and sends the pointer events a
// window system would.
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
#include "main/app/Presenter.h"
#include "platform/desktop/NullSurface.h"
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

    // `sizedByCompositor`: the surface gets its size only from a configure, as a layer surface
    // does; the test sends it with configure().
    // `monitors`: what the surface lists from the start.
    // What the next launch() hands the delegate to watch the user's windows with (none by default).
    std::function<std::unique_ptr<platform::WindowWatch>()> openWindowWatch;

    AppDelegate& launch(platform::SurfaceCapabilities capabilities = {}, bool sizedByCompositor = false,
                        std::vector<platform::Monitor> monitors = {}) {
        delegate = std::make_unique<AppDelegate>();
        auto own = std::make_unique<platform::NullSurface>(capabilities, sizedByCompositor);
        own->monitorList = std::move(monitors);
        surface = own.get();
        delegate->surface = std::move(own);
        delegate->loginItem = platform::LoginItem((autostart() / "swishy.desktop").string(), "/opt/swishy/swishy");
        delegate->beep = [] {};
        delegate->openWindowWatch = openWindowWatch;
        delegate->launch();
        QCoreApplication::processEvents();
        return *delegate;
    }

    // A pointer event on the surface at a scene point, as the window system sends it.
    void send(platform::PointerEvent::Kind kind, platform::Point p,
              platform::PointerButton button = platform::PointerButton::Left) {
        const double h = delegate->scene->size().height;
        surface->send({.kind = kind, .x = p.x, .y = h - p.y, .button = button});
    }
    void pointAt(platform::Point p) { send(platform::PointerEvent::Kind::Motion, p); }
    void press(platform::Point p, platform::PointerButton button = platform::PointerButton::Left) {
        send(platform::PointerEvent::Kind::Press, p, button);
    }
    void release(platform::Point p, platform::PointerButton button = platform::PointerButton::Left) {
        send(platform::PointerEvent::Kind::Release, p, button);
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
    platform::NullSurface* surface = nullptr;  // the delegate's, while it lives
};

}  // namespace swishy::testing
