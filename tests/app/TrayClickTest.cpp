// SPDX-License-Identifier: MIT
// A click on the tray icon opens the menu where the tray host says it was: the host's position
// read from Qt's tray log, and without one a place of the shell's choosing; on a surface that draws
// the menu itself (a layer surface), the menu opens there.
#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QMenu>
#include <QSystemTrayIcon>

#include "main/app/SurfaceMenu.h"
#include "main/app/TrayClick.h"
#include "tests/app/ShellTestSupport.h"

namespace {

// Qt's tray log, as its StatusNotifierItem adaptor writes to it.
Q_LOGGING_CATEGORY(trayLog, "qt.qpa.tray")

TEST(TrayClick, ReadsOnlyTheTwoCoordinatesOfACall) {
    struct Case {
        const char* line;
        std::optional<QPoint> at;
    };
    const Case cases[] = {
        {"1840 12", QPoint(1840, 12)}, {" -5 700 ", QPoint(-5, 700)}, {"0 0", QPoint(0, 0)},
        {"QSize(22, 22)", std::nullopt}, {"1840", std::nullopt}, {"1 2 3", std::nullopt},
        {"12345678 1", std::nullopt}, {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(swishy::TrayClick::positionIn(QString::fromLatin1(c.line)), c.at) << c.line;
}

class TrayMenuTest : public swishy::testing::ShellTest {};

TEST_F(TrayMenuTest, OnALayerSurfaceTheTrayOpensTheMenuDrawnThereWhereTheHostClicked) {
    swishy::AppDelegate& d = launch({.menuDrawnInSurface = true, .framesPacedByCompositor = true,
                                     .keysReachMenuInSurface = true, .knowsScreenOrigin = false},
                                    true);
    surface->configure(1000, 700);
    // The host's position, as Qt's adaptor logs it before it says the icon was activated.
    qCDebug(trayLog) << 640 << 3;
    emit d.trayIcon->activated(QSystemTrayIcon::Trigger);
    ASSERT_TRUE(d.surfaceMenu->isOpen());
    EXPECT_EQ(d.surfaceMenu->geometry().topLeft(), QPoint(640, 3));
    EXPECT_TRUE(surface->menuOpen) << "the menu takes the keyboard";
    d.surfaceMenu->close();

    // A right click on a host that asks for the menu; no position this time: the top right
    // corner, where trays sit, the menu inside the surface.
    emit d.trayIcon->activated(QSystemTrayIcon::Context);
    ASSERT_TRUE(d.surfaceMenu->isOpen());
    const QRect shown = d.surfaceMenu->geometry();
    EXPECT_EQ(shown.right() + 1, 1000);
    EXPECT_EQ(shown.top(), 0);
    // Middle clicks and double clicks open nothing.
    d.surfaceMenu->close();
    emit d.trayIcon->activated(QSystemTrayIcon::MiddleClick);
    EXPECT_FALSE(d.surfaceMenu->isOpen());
}

TEST_F(TrayMenuTest, ElsewhereTheTrayOpensQtsMenuAtTheClick) {
    swishy::AppDelegate& d = launch();
    qCDebug(trayLog) << 300 << 20;
    emit d.trayIcon->activated(QSystemTrayIcon::Trigger);
    QCoreApplication::processEvents();
    ASSERT_TRUE(d.menu->isVisible());
    EXPECT_EQ(d.menu->geometry().topLeft(), QPoint(300, 20));
    d.menu->hide();
}

}  // namespace
