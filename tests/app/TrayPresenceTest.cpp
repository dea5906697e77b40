// SPDX-License-Identifier: MIT
// The tray check: a missing tray is said once per run, with where the menu is instead; a tray
// that comes back or goes again says nothing more.
#include <gtest/gtest.h>

#include <QSystemTrayIcon>

#include "main/app/TrayPresence.h"
#include "tests/app/ShellTestSupport.h"

namespace {

using swishy::TrayPresence;

class TrayPresenceTest : public swishy::testing::ShellTest {};

TEST_F(TrayPresenceTest, MissingAtStartIsSaidOnceWithTheHoopMenu) {
    bool tray = false;
    TrayPresence presence([&] { return tray; });
    EXPECT_FALSE(presence.isAvailable());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0],
              "swishy: no system tray found, so the tray menu is unavailable; the same menu opens on a right-click "
              "of the hoop");
    presence.recheck();
    tray = true;
    presence.recheck();
    EXPECT_TRUE(presence.isAvailable());
    tray = false;
    presence.recheck();
    EXPECT_FALSE(presence.isAvailable());
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(TrayPresenceTest, ATrayThatGoesLaterIsSaidOnceToo) {
    bool tray = true;
    TrayPresence presence([&] { return tray; });
    presence.recheck();
    EXPECT_TRUE(presence.isAvailable());
    EXPECT_TRUE(log.lines.empty());
    tray = false;
    presence.recheck();
    presence.recheck();
    EXPECT_TRUE(presence.hasReported());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("the system tray has gone"), std::string::npos);
    EXPECT_NE(log.lines[0].find("right-click of the hoop"), std::string::npos);
}

TEST_F(TrayPresenceTest, TheDelegateChecksQtsTrayAndSaysSoOnce) {
    // Qt's offscreen platform has no tray.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    swishy::AppDelegate& d = launch();
    ASSERT_TRUE(d.trayPresence);
    EXPECT_FALSE(d.trayPresence->isAvailable());
    d.trayPresence->recheck();
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("no system tray found"), std::string::npos);
}

}  // namespace
