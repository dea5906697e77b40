// The application delegate: builds the overlay window, the scene and its view at launch, the
// tray icon with the program's only menu, the 60 Hz pointer-tracking tick and the first-run
// welcome; keeps the window on the primary screen's work area; stops the timers at quit.
//
// Everything runs on the main thread. The delegate owns the window (and through it the view),
// the scene, the tray icon, the menu and the timers; the callbacks it hands out (the scene's
// onScore, the timers' actions) refer back to it without owning it and are torn down with it.
// The scene's own logic (what a tick decides, what a command does) lives in main/scene; this
// class only feeds it real input and shows its state.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRect>

#include "main/scene/PointerTracker.h"
#include "platform/desktop/InputSource.h"
#include "platform/desktop/LoginItem.h"

class QAction;
class QMenu;
class QMessageBox;
class QScreen;
class QSystemTrayIcon;

namespace platform {
class FrameTicker;
class LayerSurface;
}  // namespace platform

namespace swishy {

class HoopScene;
class LayerOverlay;
class SurfaceMenu;
class OverlayView;
class OverlayWindow;
class TrayPresence;

class AppDelegate : public QObject {
public:
    // The settings key of the first-run flag.
    static constexpr const char* launchedBeforeKey = "hasLaunchedBefore";

    AppDelegate();
    ~AppDelegate() override;

    // Launch, in order: window, scene and view; menu; pointer tracking; screen observer;
    // welcome on the first run.
    void applicationDidFinishLaunching();
    // Stops the tracking and frame timers. Nothing is saved: the scene saves as it changes.
    void applicationWillTerminate();
    // Ends the event loop with status 0 (the menu's Quit, SIGINT, SIGTERM); the application then
    // tells the delegate it will terminate.
    static void terminate();

    // The window: the overlay window and view, or (layerSurface set before launch) the overlay
    // on that surface.
    void buildWindow();
    // The primary screen's work area (one pixel shorter when that is the whole screen), in
    // global logical pixels.
    QRect targetFrame() const;
    // Refits window, view and scene to targetFrame.
    void screensChanged();
    // Floating above ordinary windows (true) or just below them (false); raises the window.
    void setAlwaysOnTop(bool on);

    // The menu.
    void buildStatusItem();
    void syncMenuState();
    void updateScore(std::int64_t score);
    void resetBall();
    void resetScore();
    void flipHoop();
    void toggleStand();
    void pickTheme(QAction* item);
    void pickAir(QAction* item);
    void toggleAlwaysOnTop();
    void toggleLaunchAtLogin();
    // Another start of Swishy by this user: the scene shows it was heard.
    void answerSecondStart();

    // Pointer tracking: the 60 Hz tick reads one input record (the system-wide pointer, buttons,
    // Alt and Space) from the window system's input source, lets the shared tracker decide, and
    // applies the window's input shape. It sleeps while a tick could change nothing (the source
    // steady, the scene paused, no drag): it resumes on the next input event, frame or refit, on
    // the same 60 Hz grid. A source that cannot tell (polling) keeps it running.
    void startPointerTracking();
    void tick();
    // Restarts a sleeping tick (no-op while it runs).
    void resumeTracking();
    // The input shape for the tracker's decision: the whole window while it takes mouse
    // events; otherwise only the ball's and the hoop's grab areas, so that a press landing
    // there before the next tick still reaches the scene. A moving ball's area is left out
    // while the pointer is farther than ballShapeReach from it (see ballInInputShape).
    void refreshInputShape();
    // Points from the ball's centre within which a moving ball keeps its grab area in the
    // input shape. Beyond it the pointer cannot reach the ball between two ticks short of
    // some 7000 points a second, and the tick takes over as soon as it is over the ball.
    static constexpr double ballShapeReach = 150;
    bool ballInInputShape() const;
    // After each frame: notes whether the ball moved in it.
    void noteBallMotion();

    // The first-run welcome: shown once per user, with Always on Top turned on first.
    void showWelcomeIfFirstRun();

    // ---- State (the fields the menu, the tick and the tests read) ----
    // The overlay's own surface chosen at start (a layer surface, or the X11 pieces); the
    // delegate builds its overlay on it instead of the window and view, which then stay null.
    std::unique_ptr<platform::LayerSurface> layerSurface;
    std::unique_ptr<LayerOverlay> layer;
    std::unique_ptr<SurfaceMenu> surfaceMenu;  // the hoop's menu inside a layer surface
    std::unique_ptr<OverlayWindow> window;
    OverlayView* view = nullptr;  // owned by window
    std::shared_ptr<HoopScene> scene;
    std::unique_ptr<QSystemTrayIcon> statusItem;
    std::unique_ptr<QMenu> menu;
    std::unique_ptr<TrayPresence> trayPresence;  // says once when no tray shows the icon
    std::unique_ptr<platform::FrameTicker> hitTimer;
    PointerTracker tracker;  // wasHot, lastSecondary, lastSpace, lastOption, the window's flag
    bool alwaysOnTop = false;
    QAction* alwaysOnTopItem = nullptr;
    QAction* launchAtLoginItem = nullptr;
    QAction* scoreItem = nullptr;
    QAction* showStandItem = nullptr;
    std::map<std::string, QAction*> themeItems;
    std::map<std::string, QAction*> airItems;
    QPointer<QMessageBox> welcome;

    // The login item the menu toggles, and the beep that answers a refused change (tests
    // point both elsewhere).
    platform::LoginItem loginItem;
    std::function<void()> beep;
    int beeps = 0;  // beeps sounded so far

private:
    void watchPrimaryScreen();
    void beepOnce();
    void buildLayer();
    // The overlay's frames are paused (the scene at rest), window or layer.
    bool overlayPaused() const;

    std::shared_ptr<platform::InputSource> input_;
    platform::InputRecord lastSample_;      // what the last tick read
    platform::Point ballAtLastFrame_;       // scene position
    bool ballMoving_ = false;               // the ball moved in the last frame
    QScreen* watchedScreen_ = nullptr;
    std::string trayIconTheme_;             // the theme whose ball the tray icon shows
    QMetaObject::Connection geometryChanged_;
    QMetaObject::Connection availableChanged_;
};

}  // namespace swishy
