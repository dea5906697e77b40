// SPDX-License-Identifier: MIT
// The shell on Qt's offscreen platform and a surface in memory: the launch, the menu (titles,
// order, check marks, score line, commands), the login item toggle, the first-run welcome, the
// pointer tick's input region, pointer events in scene coordinates and the frame timer. What
// needs a real window system (window-manager states, the input shape reaching the server, the
// tray) is the e2e suites'.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "main/app/AppDelegate.h"
#include "main/app/OverlayGeometry.h"
#include "main/scene/HoopScene.h"
#include "main/testhooks/TestControl.h"
#include "platform/scene/LabelNode.h"
#include "platform/desktop/FrameTicker.h"
#include "platform/desktop/Services.h"
#include "platform/desktop/SettingsStore.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/ShellTestSupport.h"

namespace {

namespace fs = std::filesystem;
using swishy::AppDelegate;
using swishy::HoopScene;

struct ItemSpec {
    const char* title;  // nullptr: separator
    bool enabled = true;
    bool checkable = false;
    const char* key = "";
};

class AppDelegateTest : public swishy::testing::ShellTest {
protected:
    QAction* item(const QString& title) const {
        for (QAction* a : delegate->menu->actions())
            if (a->text() == title) return a;
        ADD_FAILURE() << "no menu item " << title.toStdString();
        static QAction none;
        return &none;
    }

    // Titles of the checked items.
    std::vector<std::string> checked() const {
        std::vector<std::string> out;
        for (QAction* a : delegate->menu->actions())
            if (a->isChecked()) out.push_back(a->text().toStdString());
        return out;
    }

};

TEST_F(AppDelegateTest, LaunchFitsSurfaceAndSceneToTheWorkArea) {
    AppDelegate& d = launch();
    ASSERT_TRUE(d.presenter && d.scene);
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect frame = d.targetFrame();
    EXPECT_EQ(surface->placed, (platform::PixelRect{frame.x(), frame.y(), frame.width(), frame.height()}));
    EXPECT_GE(surface->shows, 1);
    // The offscreen screen has no panels: its work area is the whole screen, so one pixel less.
    EXPECT_EQ(screen->availableGeometry(), screen->geometry());
    EXPECT_EQ(frame.height(), screen->geometry().height() - 1);
    EXPECT_EQ(d.scene->size(), (platform::Size{double(frame.width()), double(frame.height())}));
    EXPECT_EQ(d.presenter->scene(), d.scene.get());
    EXPECT_EQ(surface->level(), platform::SurfaceLevel::Desktop);
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    EXPECT_FALSE(d.alwaysOnTop);
    EXPECT_FALSE(d.welcome);
    EXPECT_TRUE(d.tracker.letsClicksThrough);
}

TEST_F(AppDelegateTest, MenuHoldsEveryItemInOrderWithTitlesKeysAndStates) {
    launch();
    const std::vector<ItemSpec> expected = {
        {"Score: 0", false},
        {nullptr},
        {"Reset Ball", true, false, "Ctrl+R"},
        {"Reset Score"},
        {"Flip Hoop", true, false, "Ctrl+F"},
        {"Show Stand", true, true, "Ctrl+S"},
        {"Bounce on Windows", false, true},  // nothing tells the surface in memory where windows are
        {nullptr},
        {"Theme", false},
        {"   Classic", true, true},
        {"   Game Boy", true, true},
        {"   Noir", true, true},
        {"   Vaporwave", true, true},
        {"   Blueprint", true, true},
        {nullptr},
        {"Air Resistance", false},
        {"   Low Air Resistance", true, true},
        {"   Medium Air Resistance", true, true},
        {"   High Air Resistance", true, true},
        {nullptr},
        {"Screen", false},  // the surface in memory lists no monitors
        {"Always on Top", true, true},
        {"Launch at Login", true, true},
        {nullptr},
        {"Quit Swishy", true, false, "Ctrl+Q"},
    };
    const QList<QAction*> actions = delegate->menu->actions();
    ASSERT_EQ(actions.size(), qsizetype(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ItemSpec& e = expected[i];
        QAction* a = actions[qsizetype(i)];
        SCOPED_TRACE(e.title ? e.title : "separator");
        if (!e.title) {
            EXPECT_TRUE(a->isSeparator());
            continue;
        }
        EXPECT_EQ(a->text().toStdString(), e.title);
        EXPECT_EQ(a->isEnabled(), e.enabled);
        EXPECT_EQ(a->isCheckable(), e.checkable);
        EXPECT_EQ(a->shortcut().toString(QKeySequence::PortableText).toStdString(), e.key);
    }
    // The fields point at their items.
    EXPECT_EQ(delegate->scoreItem, actions[0]);
    EXPECT_EQ(delegate->showStandItem, actions[5]);
    EXPECT_EQ(delegate->bounceOnWindowsItem, actions[6]);
    EXPECT_EQ(delegate->themeItems.at("gameboy"), actions[10]);
    EXPECT_EQ(delegate->airItems.at("high"), actions[18]);
    EXPECT_EQ(delegate->screenMenu->menuAction(), actions[20]);
    EXPECT_EQ(delegate->alwaysOnTopItem, actions[21]);
    EXPECT_EQ(delegate->launchAtLoginItem, actions[22]);
    EXPECT_EQ(checked(), (std::vector<std::string>{"Show Stand", "   Classic", "   Medium Air Resistance"}));
}

TEST_F(AppDelegateTest, CheckMarksStartFromTheRestoredSettingsAndTheLoginItem) {
    settings.setString("themeID", "noir");
    settings.setString("airModeID", "low");
    settings.setBool("showStand", false);
    swishy::testing::writeText(autostart() / "swishy.desktop", "[Desktop Entry]\nExec=swishy\n");
    launch();
    EXPECT_EQ(checked(), (std::vector<std::string>{"   Noir", "   Low Air Resistance", "Launch at Login"}));
}

TEST_F(AppDelegateTest, CommandsChangeTheSceneAndKeepTheCheckMarksInStep) {
    AppDelegate& d = launch();
    HoopScene& scene = *d.scene;

    item("Flip Hoop")->trigger();
    EXPECT_TRUE(scene.hoopFlipped);

    item("Show Stand")->trigger();
    EXPECT_FALSE(scene.showStand);
    EXPECT_FALSE(d.showStandItem->isChecked());
    EXPECT_EQ(settings.boolValue("showStand"), false);
    item("Show Stand")->trigger();
    EXPECT_TRUE(scene.showStand);
    EXPECT_TRUE(d.showStandItem->isChecked());

    item("   Vaporwave")->trigger();
    EXPECT_EQ(scene.theme.id, "vapor");
    item("   High Air Resistance")->trigger();
    EXPECT_EQ(scene.air.id, "high");
    EXPECT_EQ(checked(), (std::vector<std::string>{"Show Stand", "   Vaporwave", "   High Air Resistance"}));

    // The theme that has the mark already: nothing changes, nothing is written, the mark stays.
    const int writes = settings.writes();
    item("   Vaporwave")->trigger();
    EXPECT_EQ(settings.writes(), writes);
    EXPECT_TRUE(d.themeItems.at("vapor")->isChecked());

    // An item whose represented object is not a string is ignored.
    QAction stray(QStringLiteral("stray"));
    stray.setData(42);
    d.pickTheme(&stray);
    d.pickAir(&stray);
    EXPECT_EQ(scene.theme.id, "vapor");
    EXPECT_EQ(scene.air.id, "high");

    item("Always on Top")->trigger();
    EXPECT_TRUE(d.alwaysOnTop);
    EXPECT_TRUE(d.alwaysOnTopItem->isChecked());
    EXPECT_EQ(surface->level(), platform::SurfaceLevel::Floating);
    item("Always on Top")->trigger();
    EXPECT_FALSE(d.alwaysOnTop);
    EXPECT_FALSE(d.alwaysOnTopItem->isChecked());
    EXPECT_EQ(surface->level(), platform::SurfaceLevel::Desktop);

    scene.ball->setPosition({5, 5});
    item("Reset Ball")->trigger();
    EXPECT_EQ(scene.ball->position(), scene.ballSpawn());
}

TEST_F(AppDelegateTest, ScoreLineFollowsBasketsAndResets) {
    AppDelegate& d = launch();
    ASSERT_TRUE(d.scene->onScore);
    d.scene->score = 3;
    d.scene->onScore(3);
    EXPECT_EQ(d.scoreItem->text(), "Score: 3");
    d.updateScore(1234567);
    EXPECT_EQ(d.scoreItem->text(), "Score: 1234567");
    d.updateScore(-2);
    EXPECT_EQ(d.scoreItem->text(), "Score: -2");

    item("Reset Score")->trigger();
    EXPECT_EQ(d.scoreItem->text(), "Score: 0");
    EXPECT_EQ(d.scene->score, 0);
    EXPECT_FALSE(d.scoreItem->isEnabled());
}

TEST_F(AppDelegateTest, LaunchAtLoginWritesAndRemovesTheEntryAndBeepsWhenRefused) {
    AppDelegate& d = launch();
    int beeps = 0;
    d.beep = [&] { ++beeps; };
    const fs::path entry = autostart() / "swishy.desktop";

    item("Launch at Login")->trigger();
    EXPECT_TRUE(fs::exists(entry));
    EXPECT_NE(swishy::testing::readText(entry).find("Exec=/opt/swishy/swishy\n"), std::string::npos);
    EXPECT_TRUE(d.launchAtLoginItem->isChecked());
    item("Launch at Login")->trigger();
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(d.launchAtLoginItem->isChecked());
    EXPECT_EQ(beeps, 0);

    // A read-only autostart folder: a beep, no entry, no check mark; the next try tries again.
    fs::create_directories(autostart());
    fs::permissions(autostart(), fs::perms::owner_read | fs::perms::owner_exec);
    {
        swishy::testing::WithoutPermissionOverride asAnyUser;
        item("Launch at Login")->trigger();
        EXPECT_EQ(beeps, 1);
        EXPECT_FALSE(d.launchAtLoginItem->isChecked());
        item("Launch at Login")->trigger();
        EXPECT_EQ(beeps, 2);
    }
    fs::permissions(autostart(), fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(entry));
}

TEST_F(AppDelegateTest, FirstLaunchShowsTheWelcomeOnceWithAlwaysOnTop) {
    settings = platform::MemorySettingsStore();  // nothing stored: a first launch
    AppDelegate& d = launch();
    EXPECT_EQ(settings.boolValue(AppDelegate::launchedBeforeKey), true);
    EXPECT_TRUE(d.alwaysOnTop);
    EXPECT_TRUE(d.alwaysOnTopItem->isChecked());
    EXPECT_EQ(surface->level(), platform::SurfaceLevel::Floating);
    ASSERT_TRUE(d.welcome);
    QMessageBox& box = *d.welcome;
    EXPECT_TRUE(box.isVisible());
    EXPECT_FALSE(box.isModal());  // the toy stays playable behind it
    EXPECT_EQ(box.text(), "Swishy is on your desktop");
    // The offscreen platform has no tray host, and its input source reads no keys: the menu is
    // the hoop's right-click, and so is the dribble.
    const std::string informative =
        "Right-click the hoop for the menu \xE2\x80\x94 that is where the themes, Reset Ball and Quit live.\n\n"
        "Drag the hoop to move it. Click and drag the ball to fling it; hold it and right-click to dribble.\n\n"
        "The ball is floating above your windows so you can find it. Turn off Always on Top in the menu to let it "
        "settle onto the desktop.";
    EXPECT_EQ(box.informativeText().toStdString(), informative);
    // The control socket gives it on one line, line feeds escaped.
    swishy::TestControl control(d, (fs::path(dir.path().toStdString()) / "control.sock").string());
    const std::string state = control.answer("state");
    EXPECT_NE(state.find("\nwelcomeText=Right-click the hoop for the menu \xE2\x80\x94 that is where the themes, "
                         "Reset Ball and Quit live.\\n\\nDrag the hoop to move it. Click and drag the ball to fling "
                         "it; hold it and right-click to dribble.\\n\\nThe ball is floating above your windows so "
                         "you can find it. Turn off Always on Top in the menu to let it settle onto the desktop.\n"),
              std::string::npos)
        << state;
    ASSERT_EQ(box.buttons().size(), 1);
    EXPECT_EQ(box.buttons().first()->text(), "Got it");

    // Pressing the button closes it; the program goes on, Always on Top stays on.
    box.buttons().first()->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(d.welcome && d.welcome->isVisible());
    EXPECT_TRUE(d.alwaysOnTop);

    // The next launch shows nothing and starts at the desktop level.
    delegate.reset();
    AppDelegate& again = launch();
    EXPECT_FALSE(again.welcome);
    EXPECT_FALSE(again.alwaysOnTop);
    EXPECT_FALSE(again.alwaysOnTopItem->isChecked());
}

TEST_F(AppDelegateTest, TickTakesClicksOverTheBallAndLetsThemThroughElsewhere) {
    AppDelegate& d = launch();
    HoopScene& scene = *d.scene;
    const double h = scene.size().height;
    const platform::Point empty{scene.size().width / 2, 10};
    ASSERT_FALSE(scene.canGrab(empty));
    ASSERT_TRUE(surface->region.size() > 0);

    // Resting scene, pointer away: clicks pass except over the grab areas.
    d.presenter->setPaused(true);
    pointAt(empty);
    d.tick();
    EXPECT_TRUE(d.tracker.letsClicksThrough);
    EXPECT_EQ(surface->region, swishy::grabAreaPixels(scene, scene.size(), 1));
    EXPECT_FALSE(d.presenter->framesRunning());

    // Pointer on the ball: the whole surface takes clicks and the scene wakes.
    pointAt(scene.ball->position());
    d.tick();
    EXPECT_FALSE(d.tracker.letsClicksThrough);
    EXPECT_EQ(surface->region, (std::vector<platform::PixelRect>{{0, 0, int(scene.size().width), int(h)}}));
    EXPECT_FALSE(d.presenter->isPaused());
    EXPECT_TRUE(d.presenter->framesRunning());

    pointAt(empty);
    d.tick();
    EXPECT_TRUE(d.tracker.letsClicksThrough);
    EXPECT_NE(surface->region, d.presenter->wholeSurface());
}

TEST_F(AppDelegateTest, PointerEventsReachTheSceneInSceneCoordinates) {
    AppDelegate& d = launch();
    HoopScene& scene = *d.scene;
    const platform::Point ball = scene.ball->position();

    press(ball + platform::Vector{0, -40});  // 40 below: missed
    EXPECT_FALSE(scene.draggingBall);
    release(ball + platform::Vector{0, -40});

    press(ball + platform::Vector{0, -30});  // within reach
    EXPECT_TRUE(scene.draggingBall);
    pointAt({300, 100});
    EXPECT_EQ(scene.cursor, (platform::Point{300, 100}));
    // A release of another button is no release of the ball; the left one's is.
    release({305, 95}, platform::PointerButton::Middle);
    EXPECT_TRUE(scene.draggingBall);
    release({310, 90});
    EXPECT_FALSE(scene.draggingBall);
    EXPECT_EQ(scene.cursor, (platform::Point{310, 90}));

    // Motion with no button down over the surface drags nothing.
    pointAt({400, 200});
    EXPECT_EQ(scene.cursor, (platform::Point{310, 90}));
}

TEST_F(AppDelegateTest, PausedSceneStopsItsFramesAndWakingRestartsThem) {
    AppDelegate& d = launch();
    ASSERT_TRUE(d.presenter->framesRunning());
    d.presenter->setPaused(true);
    EXPECT_FALSE(d.presenter->framesRunning());
    EXPECT_FALSE(d.presenter->frame(100));
    d.scene->wake();
    EXPECT_TRUE(d.presenter->framesRunning());

    d.shutDown();
    EXPECT_FALSE(d.presenter->framesRunning());
    EXPECT_FALSE(d.pointerTick->isActive());
}

TEST_F(AppDelegateTest, ASecondStartLiftsTheToyAboveTheWindowsAndSaysHowToLetItSettle) {
    AppDelegate& d = launch();
    auto notes = [&] {
        std::vector<std::string> texts;
        for (const auto& child : d.scene->children())
            if (const auto* label = dynamic_cast<const platform::LabelNode*>(child.get())) texts.push_back(label->text);
        return texts;
    };
    ASSERT_FALSE(d.alwaysOnTop);
    d.answerSecondStart();
    EXPECT_TRUE(d.alwaysOnTop);
    EXPECT_TRUE(d.alwaysOnTopItem->isChecked());
    EXPECT_EQ(surface->level(), platform::SurfaceLevel::Floating);
    EXPECT_EQ(notes(), (std::vector<std::string>{"Swishy is already running",
                                                 "Always on Top is on: turn it off in the menu"}));

    // Already above the windows: nothing to undo, so only the first line.
    std::vector<std::shared_ptr<platform::Node>> shown;
    for (const auto& child : d.scene->children())
        if (dynamic_cast<const platform::LabelNode*>(child.get())) shown.push_back(child);
    for (const auto& label : shown) label->removeFromParent();
    d.answerSecondStart();
    EXPECT_EQ(notes(), (std::vector<std::string>{"Swishy is already running"}));
}

TEST_F(AppDelegateTest, TestControlReportsStateAndTriggersItemsByTitle) {
    AppDelegate& d = launch();
    swishy::TestControl control(d, (fs::path(dir.path().toStdString()) / "control.sock").string());
    EXPECT_TRUE(control.isListening());
    EXPECT_NE(control.answer("state").find("alwaysOnTop=0\n"), std::string::npos);
    EXPECT_EQ(control.answer("trigger Always on Top"), "ok\n");
    EXPECT_TRUE(d.alwaysOnTop);
    EXPECT_EQ(control.answer("trigger Noir"), "ok\n");
    EXPECT_EQ(d.scene->theme.id, "noir");
    EXPECT_EQ(control.answer("trigger Theme"), "error disabled\n");
    EXPECT_EQ(control.answer("trigger Nothing"), "error no such item\n");
    const std::string menu = control.answer("menu");
    EXPECT_NE(menu.find("item\t11\t   Noir\t1\t1\t1\t\t-\n"), std::string::npos) << menu;
}

// A window list in memory: what the window system would tell, and whether it is asked to watch.
class FakeWindowWatch : public platform::WindowWatch {
public:
    explicit FakeWindowWatch(std::string limits) : limits_(std::move(limits)) {}
    void setWatching(bool on) override { watching = on; }
    std::vector<platform::PixelRect> windows() const override {
        return watching ? list : std::vector<platform::PixelRect>{};
    }
    std::string limitation() const override { return limits_; }
    void change(std::vector<platform::PixelRect> now) {
        list = std::move(now);
        if (onChange) onChange();
    }
    bool watching = false;
    std::vector<platform::PixelRect> list;

private:
    std::string limits_;
};

TEST_F(AppDelegateTest, BounceOnWindowsWatchesTheWindowsOnlyWhileOnAndHandsTheSceneTheirTops) {
    FakeWindowWatch* watch = nullptr;
    openWindowWatch = [&watch] {
        auto own = std::make_unique<FakeWindowWatch>("X11 windows only");
        watch = own.get();
        return own;
    };
    AppDelegate& d = launch();
    ASSERT_TRUE(watch);
    QAction* bounce = item(QStringLiteral("Bounce on Windows"));
    EXPECT_TRUE(bounce->isEnabled());
    EXPECT_EQ(bounce->toolTip(), QStringLiteral("X11 windows only"));
    EXPECT_TRUE(d.menu->toolTipsVisible());
    EXPECT_FALSE(bounce->isChecked());
    EXPECT_FALSE(watch->watching) << "nothing is watched while the option is off";

    const platform::PixelRect frame = surface->frameOnScreen();
    const platform::PixelRect window{frame.x + 300, frame.y + frame.height - 500, 400, 300};
    watch->change({window});
    EXPECT_TRUE(d.scene->windows().empty());

    swishy::TestControl control(d, (fs::path(dir.path().toStdString()) / "control.sock").string());
    EXPECT_EQ(control.answer("trigger Bounce on Windows"), "ok\n");
    EXPECT_TRUE(watch->watching);
    EXPECT_TRUE(bounce->isChecked());
    EXPECT_EQ(settings.boolValue(HoopScene::bounceOnWindowsKey), true);
    EXPECT_EQ(d.scene->ledges(), (std::vector<swishy::Ledge>{{300, 700, 500}}));
    const std::string state = control.answer("state");
    EXPECT_NE(state.find("\nbounceOnWindows=1\nledges=" + std::to_string(window.x) + "," +
                         std::to_string(window.x + 400) + "," + std::to_string(window.y) + "\n"),
              std::string::npos)
        << state;

    // A window moved: the ledge follows.
    watch->change({{window.x, window.y + 100, 400, 300}});
    EXPECT_EQ(d.scene->ledges(), (std::vector<swishy::Ledge>{{300, 700, 400}}));

    // Off again: no watching, no ledges.
    EXPECT_EQ(control.answer("trigger Bounce on Windows"), "ok\n");
    EXPECT_FALSE(watch->watching);
    EXPECT_TRUE(d.scene->ledges().empty());
    EXPECT_FALSE(bounce->isChecked());
}

// Two monitors side by side; a panel at the bottom of the primary.
const platform::Monitor leftMonitor{"LEFT", "23\", 1920\xC3\x97" "1080", {0, 0, 1920, 1080}, {0, 0, 1920, 1050}, true};
const platform::Monitor rightMonitor{"RIGHT", "", {1920, 0, 1920, 1080}, {1920, 0, 1920, 1080}, false};

std::vector<std::string> titles(const QMenu& menu) {
    std::vector<std::string> out;
    for (QAction* a : menu.actions()) out.push_back((a->isChecked() ? "* " : "  ") + a->text().toStdString());
    return out;
}

TEST_F(AppDelegateTest, TheScreenMenuMovesTheToyToTheChosenMonitorAndThePrimaryStandsInWhileItIsAbsent) {
    AppDelegate& d = launch({}, false, {leftMonitor, rightMonitor});
    ASSERT_TRUE(d.screenMenu);
    EXPECT_TRUE(d.screenMenu->menuAction()->isEnabled());
    // On the primary's work area at first; the menu names both, the primary checked.
    EXPECT_EQ(surface->monitor, "LEFT");
    EXPECT_EQ(surface->placed, (platform::PixelRect{0, 0, 1920, 1050}));
    EXPECT_EQ(titles(*d.screenMenu), (std::vector<std::string>{"* LEFT (23\", 1920\xC3\x97" "1080)", "  RIGHT"}));

    // Chosen: saved by name, and the toy is there at once (one pixel short of a whole monitor).
    d.screenMenu->actions()[1]->trigger();
    EXPECT_EQ(settings.stringValue(AppDelegate::screenKey), "RIGHT");
    EXPECT_EQ(surface->monitor, "RIGHT");
    EXPECT_EQ(surface->placed, (platform::PixelRect{1920, 0, 1920, 1079}));
    EXPECT_EQ(d.scene->size(), (platform::Size{1920, 1079}));
    EXPECT_EQ(titles(*d.screenMenu), (std::vector<std::string>{"  LEFT (23\", 1920\xC3\x97" "1080)", "* RIGHT"}));

    // Unplugged: the primary stands in, and the choice stays saved.
    surface->setMonitors({leftMonitor});
    EXPECT_EQ(surface->monitor, "LEFT");
    EXPECT_EQ(surface->placed, (platform::PixelRect{0, 0, 1920, 1050}));
    EXPECT_EQ(titles(*d.screenMenu), (std::vector<std::string>{"* LEFT (23\", 1920\xC3\x97" "1080)"}));
    EXPECT_EQ(settings.stringValue(AppDelegate::screenKey), "RIGHT");

    // Back, listed first now: the toy goes back with it.
    surface->setMonitors({rightMonitor, leftMonitor});
    EXPECT_EQ(surface->monitor, "RIGHT");
    EXPECT_EQ(surface->placed, (platform::PixelRect{1920, 0, 1920, 1079}));

    // A work area that changes on the chosen monitor alone refits the toy there.
    platform::Monitor paneled = rightMonitor;
    paneled.workArea = {1920, 30, 1920, 1050};
    surface->setMonitors({leftMonitor, paneled});
    EXPECT_EQ(surface->placed, (platform::PixelRect{1920, 30, 1920, 1050}));

    // The next start goes to the saved monitor.
    delegate.reset();
    launch({}, false, {leftMonitor, rightMonitor});
    EXPECT_EQ(surface->monitor, "RIGHT");
    EXPECT_EQ(surface->placed, (platform::PixelRect{1920, 0, 1920, 1079}));
}

TEST_F(AppDelegateTest, TestControlListsAndTriggersTheScreenMenusItems) {
    AppDelegate& d = launch({}, false, {leftMonitor, rightMonitor});
    swishy::TestControl control(d, (fs::path(dir.path().toStdString()) / "control.sock").string());
    // The menu's own lines as before; the submenu's items on asking for it.
    EXPECT_NE(control.answer("menu").find("item\t20\tScreen\t1\t0\t0\t\t-\nitem\t21\tAlways on Top\t"),
              std::string::npos);
    EXPECT_EQ(control.answer("menu Screen"),
              "item\t20.0\tScreen/LEFT (23\", 1920\xC3\x97" "1080)\t1\t1\t1\t\t-\n"
              "item\t20.1\tScreen/RIGHT\t1\t1\t0\t\t-\n");
    EXPECT_EQ(control.answer("menu Theme"), "error no such submenu\n");
    EXPECT_NE(control.answer("state").find("\nscreen=LEFT\n"), std::string::npos);
    // By output name or by title.
    EXPECT_EQ(control.answer("trigger Screen/RIGHT"), "ok\n");
    EXPECT_EQ(surface->monitor, "RIGHT");
    EXPECT_NE(control.answer("state").find("\nscreen=RIGHT\n"), std::string::npos);
    EXPECT_EQ(control.answer("trigger Screen/LEFT (23\", 1920\xC3\x97" "1080)"), "ok\n");
    EXPECT_EQ(surface->monitor, "LEFT");
    EXPECT_EQ(control.answer("trigger Screen/MISSING"), "error no such item\n");
}

TEST_F(AppDelegateTest, TheWelcomeOpensOnTheToysMonitor) {
    settings = platform::MemorySettingsStore();  // a first launch
    settings.setString(AppDelegate::screenKey, "RIGHT");
    AppDelegate& d = launch({}, false, {leftMonitor, rightMonitor});
    ASSERT_TRUE(d.welcome);
    const QRect box = d.welcome->geometry();
    EXPECT_TRUE(QRect(1920, 0, 1920, 1079).contains(box)) << box.x() << "," << box.y();
    EXPECT_LE(std::abs(box.center().x() - (1920 + 960)), 1);
}

}  // namespace
