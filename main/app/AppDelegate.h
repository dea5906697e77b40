// SPDX-License-Identifier: MIT
// The application delegate: builds the scene and shows it on the toy's surface through the
// presenter, the tray icon with the program's only menu, the 60 Hz pointer tick and the first-run
// welcome; keeps the surface on the work area of the monitor chosen in the Screen menu (the primary
// while that one is absent); stops the timers at quit.
//
// Everything runs on the main thread. The delegate owns the presenter (and through it the
// surface), the scene, the tray icon, the menu and the timers; the callbacks it hands out (the
// scene's onScore, the timers' actions) refer back to it without owning it and are torn down
// with it. The scene's own logic (what a tick decides, what a command does) lives in main/scene;
// this class only feeds it real input and shows its state. Where desktops differ, it asks the
// surface's capabilities, never which window system it is on.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRect>

#include "main/scene/PointerTracker.h"
#include "platform/desktop/InputSource.h"
#include "platform/desktop/LoginItem.h"
#include "platform/desktop/Surface.h"
#include "platform/desktop/WindowWatch.h"

class QAction;
class QMenu;
class QMessageBox;
class QScreen;
class QSystemTrayIcon;

namespace platform {
class FrameTicker;
}  // namespace platform

namespace swishy {

class HoopScene;
class Presenter;
class SurfaceMenu;
class TrayClick;
class TrayPresence;

class AppDelegate : public QObject {
public:
    // The settings key of the first-run flag.
    static constexpr const char* launchedBeforeKey = "hasLaunchedBefore";
    // The settings key of the monitor chosen in the Screen menu (its output name).
    static constexpr const char* screenKey = "screenName";

    AppDelegate();
    ~AppDelegate() override;

    // Launch, in order: scene and presenter on the surface; menu; pointer tracking; screen
    // observer; welcome on the first run.
    void launch();
    // Stops the tracking and frame timers. Nothing is saved: the scene saves as it changes.
    void shutDown();
    // Ends the event loop with status 0 (the menu's Quit, SIGINT, SIGTERM); the application then
    // tells the delegate to shut down.
    static void terminate();

    // The scene and its presenter on `surface` (a surface in memory when none was handed in).
    void buildOverlay();
    // The work area of the toy's monitor (one pixel shorter when that is the whole monitor), in
    // global logical pixels; the primary screen's as Qt sees it where the surface lists no monitors.
    QRect targetFrame() const;
    // The monitor the toy shows on: the one chosen in the Screen menu while the surface lists it,
    // else the primary; nullopt where the surface lists none.
    std::optional<platform::Monitor> toyMonitor() const;
    // Refits surface and scene to targetFrame (a surface sized by its compositor keeps its own).
    void screensChanged();
    // Floating above ordinary windows (true) or just below them (false); raises the surface.
    void setAlwaysOnTop(bool on);

    // The menu.
    void buildMenu();
    void syncMenuState();
    void updateScore(std::int64_t score);
    void resetBall();
    void resetScore();
    void flipHoop();
    void toggleStand();
    // Bounce on Windows: the scene's option, and the window watch on while it is on.
    void toggleBounceOnWindows();
    // Hands the scene the user's windows as the watch has them now (none while it is off).
    void windowsChanged();
    void pickTheme(QAction* item);
    void pickAir(QAction* item);
    void toggleAlwaysOnTop();
    void toggleLaunchAtLogin();
    // Closes Qt's popup menu (and its submenu) where it is open: the user went elsewhere.
    void closePopupMenu();
    // The Screen submenu: one item per monitor, the toy's checked; choosing one saves it and
    // moves the toy there at once.
    void rebuildScreenMenu();
    void pickScreen(QAction* item);
    // Another start of Swishy by this user: the toy comes above the windows and the scene shows
    // it was heard.
    void answerSecondStart();

    // Pointer tracking: the 60 Hz tick reads one input record (the pointer, buttons, Alt and
    // Space as far as the window system tells) from the presenter's input, lets the shared
    // tracker decide, and applies the input region. It sleeps while a tick could change nothing
    // (the input steady, the scene paused, no drag): it resumes on the next input event, frame
    // or refit, on the same 60 Hz grid. An input that cannot tell (polling) keeps it running.
    void startPointerTracking();
    void tick();
    // Restarts a sleeping tick (no-op while it runs).
    void resumeTracking();
    // The input region for the tracker's decision: the whole surface while it takes clicks;
    // otherwise only the ball's and the hoop's grab areas, so that a press landing there before
    // the next tick still reaches the scene. A moving ball's area is left out while the pointer
    // is farther than ballShapeReach from it (see ballInInputShape). Where the region is the
    // surface's windows, everything drawn.
    void refreshInputRegion();
    // Points from the ball's centre within which a moving ball keeps its grab area in the
    // input region. Beyond it the pointer cannot reach the ball between two ticks short of
    // some 7000 points a second, and the tick takes over as soon as it is over the ball.
    static constexpr double ballShapeReach = 150;
    bool ballInInputShape() const;
    // After each frame: notes whether the ball moved in it.
    void noteBallMotion();

    // The first-run welcome: shown once per user, with Always on Top turned on first.
    void showWelcomeIfFirstRun();

    // ---- State (the fields the menu, the tick and the tests read) ----
    // The toy's surface chosen at start, handed to the presenter at launch.
    std::unique_ptr<platform::Surface> surface;
    // Opens the watch on the user's windows for this desktop (set at start; tests hand in their
    // own); null, or a factory that gives null, where the desktop tells nothing about them.
    std::function<std::unique_ptr<platform::WindowWatch>()> openWindowWatch;
    std::unique_ptr<platform::WindowWatch> windowWatch;
    std::unique_ptr<Presenter> presenter;
    std::unique_ptr<SurfaceMenu> surfaceMenu;  // the hoop's menu where it is drawn in the surface
    std::shared_ptr<HoopScene> scene;
    std::unique_ptr<QSystemTrayIcon> trayIcon;
    std::unique_ptr<QMenu> menu;
    std::unique_ptr<TrayPresence> trayPresence;  // says once when no tray shows the icon
    std::unique_ptr<platform::FrameTicker> pointerTick;
    PointerTracker tracker;  // wasHot, lastSecondary, lastSpace, lastAlt, where clicks go
    bool alwaysOnTop = false;
    QAction* alwaysOnTopItem = nullptr;
    QAction* launchAtLoginItem = nullptr;
    QAction* scoreItem = nullptr;
    QAction* showStandItem = nullptr;
    QAction* bounceOnWindowsItem = nullptr;
    std::map<std::string, QAction*> themeItems;
    std::map<std::string, QAction*> airItems;
    QMenu* screenMenu = nullptr;  // owned by the menu
    QPointer<QMessageBox> welcome;

    // The login item the menu toggles, and the beep that answers a refused change (tests
    // point both elsewhere).
    platform::LoginItem loginItem;
    std::function<void()> beep;

private:
    void watchPrimaryScreen();
    // Opens the menu for a right press on the hoop (true), where the surface can show it.
    bool openHoopMenu(const platform::PointerEvent& press, platform::Point scenePoint);
    // Opens the menu for a click on the tray icon, where the tray host says it was.
    void openMenuFromTray();
    // Qt's popup at a global point, and the surface told it is open.
    void popUpMenu(const QPoint& at);

    platform::InputRecord lastSample_;      // what the last tick read
    platform::Point ballAtLastFrame_;       // scene position
    bool ballMoving_ = false;               // the ball moved in the last frame
    QScreen* watchedScreen_ = nullptr;
    std::string trayIconTheme_;             // the theme whose ball the tray icon shows
    QMetaObject::Connection geometryChanged_;
    QMetaObject::Connection availableChanged_;
    std::unique_ptr<TrayClick> trayClick_;
};

}  // namespace swishy
