#include "main/app/AppDelegate.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cmath>

#include "main/app/HoopMenu.h"
#include "main/app/MenuShortcuts.h"
#include "main/app/OverlayGeometry.h"
#include "main/app/PieceLayout.h"
#include "main/app/Presenter.h"
#include "main/app/ScreenChoice.h"
#include "main/app/SurfaceMenu.h"
#include "main/app/TrayClick.h"
#include "main/app/TrayIcon.h"
#include "main/app/TrayPresence.h"
#include "main/app/Welcome.h"
#include "main/model/AirMode.h"
#include "main/model/Theme.h"
#include "main/scene/HoopScene.h"
#include "main/scene/SceneCommands.h"
#include "platform/desktop/FrameTicker.h"
#include "platform/desktop/NullSurface.h"
#include "platform/desktop/Services.h"

namespace swishy {

namespace {

PixelRect pixelRect(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

// Three spaces before a theme's or an air mode's name: indented under its heading.
QString indented(const std::string& name) { return QStringLiteral("   ") + QString::fromStdString(name); }

}  // namespace

AppDelegate::AppDelegate() {
    beep = [] { QApplication::beep(); };
}

AppDelegate::~AppDelegate() {
    shutDown();
    windowWatch.reset();  // its callback refers to the scene
    if (scene) scene->onScore = nullptr;
    surfaceMenu.reset();  // before the menu it shows and the surface it shows in
    trayIcon.reset();     // before the menu it shows
    trayPresence.reset();
    menu.reset();
    delete welcome.data();
    // The presenter and its surface go before the scene: nothing of them stays on screen.
    presenter.reset();
}

// ---- Launch and the surface ----------------------------------------------------------------

void AppDelegate::launch() {
    buildOverlay();
    if (openWindowWatch) windowWatch = openWindowWatch();
    if (windowWatch) windowWatch->onChange = [this] { windowsChanged(); };
    buildMenu();
    if (windowWatch && scene) windowWatch->setWatching(scene->bounceOnWindows);
    windowsChanged();
    startPointerTracking();
    watchPrimaryScreen();
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this] {
        watchPrimaryScreen();
        screensChanged();
    });
    connect(qApp, &QGuiApplication::screenAdded, this, [this] { screensChanged(); });
    connect(qApp, &QGuiApplication::screenRemoved, this, [this] { screensChanged(); });
    showWelcomeIfFirstRun();
}

void AppDelegate::terminate() {
    // exit, not quit: quit asks every window to close first, and the overlay refuses to.
    QCoreApplication::exit(0);
}

void AppDelegate::shutDown() {
    if (scene) scene->finishHoopDrag();  // a hoop held when the program ends stays where it is
    if (pointerTick) pointerTick->stop();
    if (presenter) presenter->stopFrames();
}

std::optional<platform::Monitor> AppDelegate::toyMonitor() const {
    const platform::Surface* shown = presenter ? &presenter->surface() : surface.get();
    if (!shown) return std::nullopt;
    return chooseMonitor(shown->monitors(), platform::services().settings->stringValue(screenKey).value_or(""));
}

QRect AppDelegate::targetFrame() const {
    if (const auto monitor = toyMonitor()) {
        const PixelRect f = overlayFrame(monitor->geometry, monitor->workArea);
        return QRect(f.x, f.y, f.width, f.height);
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen && !QGuiApplication::screens().isEmpty()) screen = QGuiApplication::screens().first();
    if (!screen) return QRect(0, 0, 1280, 720);  // Qt always reports a screen; a size to live with if not
    const PixelRect f = overlayFrame(pixelRect(screen->geometry()), pixelRect(screen->availableGeometry()));
    return QRect(f.x, f.y, f.width, f.height);
}

void AppDelegate::buildOverlay() {
    if (!surface) surface = std::make_unique<platform::NullSurface>();
    presenter = std::make_unique<Presenter>(std::move(surface));
    // A monitor that comes or goes may be the chosen one: the menu and the toy follow.
    presenter->surface().onMonitorsChanged = [this] {
        rebuildScreenMenu();
        screensChanged();
    };
    if (const auto monitor = toyMonitor()) presenter->surface().setMonitor(monitor->name);
    // Until the window system gives the surface its size, the screen's work area as Qt sees
    // it; the configure refits.
    const QRect frame = targetFrame();
    presenter->place(pixelRect(frame));
    platform::Size size = presenter->size();
    if (!presenter->isConfigured()) size = {double(frame.width()), double(frame.height())};
    scene = std::make_shared<HoopScene>(size, HoopScene::Context::of(platform::services()));
    scene->onScore = [this](std::int64_t score) { updateScore(score); };
    presenter->afterFrame = [this] {
        noteBallMotion();
        refreshInputRegion();
        resumeTracking();  // a running scene moves what the pointer may be over
    };
    presenter->onConfigure = [this] { screensChanged(); };
    presenter->onClosed = [](const std::string& why) {
        platform::services().log->line("swishy: " + why + "; quitting");
        terminate();
    };
    presenter->router.takesRightPress = [this](const platform::PointerEvent& press, platform::Point p) {
        return openHoopMenu(press, p);
    };
    presenter->presentScene(scene);
    // The surface starts out letting every click through but those on the ball and the hoop.
    refreshInputRegion();
    presenter->startFrames();
}

void AppDelegate::watchPrimaryScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == watchedScreen_) return;
    disconnect(geometryChanged_);
    disconnect(availableChanged_);
    watchedScreen_ = screen;
    if (!screen) return;
    geometryChanged_ = connect(screen, &QScreen::geometryChanged, this, [this] { screensChanged(); });
    availableChanged_ = connect(screen, &QScreen::availableGeometryChanged, this, [this] { screensChanged(); });
}

void AppDelegate::screensChanged() {
    if (!presenter || !scene) return;
    if (const auto monitor = toyMonitor()) presenter->surface().setMonitor(monitor->name);
    presenter->place(pixelRect(targetFrame()));
    if (!presenter->isConfigured()) return;
    const platform::Size size = presenter->size();
    if (size.width != scene->size().width || size.height != scene->size().height) scene->setSize(size);
    presenter->invalidateAll();
    windowsChanged();  // the frame they are measured from may have moved
    refreshInputRegion();
    resumeTracking();
}

void AppDelegate::setAlwaysOnTop(bool on) {
    alwaysOnTop = on;
    if (alwaysOnTopItem) alwaysOnTopItem->setChecked(on);
    if (presenter) presenter->setFloating(on);
}

// ---- The menu ------------------------------------------------------------------------------

void AppDelegate::buildMenu() {
    trayIcon = std::make_unique<QSystemTrayIcon>();
    const QIcon icon = ballIcon(scene ? scene->ballTexture : nullptr);
    trayIcon->setIcon(icon);
    trayIcon->setToolTip(QStringLiteral("Swishy"));
    QApplication::setWindowIcon(icon);
    if (scene) trayIconTheme_ = scene->theme.id;

    menu = std::make_unique<QMenu>();
    auto command = [this](const QString& title, void (AppDelegate::*action)(), const char* key = nullptr) {
        QAction* item = menu->addAction(title);
        if (key) item->setShortcut(QKeySequence(QString::fromLatin1(key)));
        connect(item, &QAction::triggered, this, [this, action] { (this->*action)(); });
        return item;
    };
    auto heading = [this](const QString& title) {
        QAction* item = menu->addAction(title);
        item->setEnabled(false);
        return item;
    };

    scoreItem = heading(QStringLiteral("Score: 0"));
    menu->addSeparator();
    command(QStringLiteral("Reset Ball"), &AppDelegate::resetBall, "Ctrl+R");
    command(QStringLiteral("Reset Score"), &AppDelegate::resetScore);
    command(QStringLiteral("Flip Hoop"), &AppDelegate::flipHoop, "Ctrl+F");
    showStandItem = command(QStringLiteral("Show Stand"), &AppDelegate::toggleStand, "Ctrl+S");
    showStandItem->setCheckable(true);
    bounceOnWindowsItem = command(QStringLiteral("Bounce on Windows"), &AppDelegate::toggleBounceOnWindows);
    bounceOnWindowsItem->setCheckable(true);
    // Where windows cannot be known the item says why instead of doing nothing; where only some
    // can (X11 windows in a Wayland session), it says which.
    if (!windowWatch) {
        bounceOnWindowsItem->setEnabled(false);
        bounceOnWindowsItem->setToolTip(QStringLiteral("This desktop does not tell where windows are"));
    } else if (const std::string limits = windowWatch->limitation(); !limits.empty()) {
        bounceOnWindowsItem->setToolTip(QString::fromStdString(limits));
    } else {
        bounceOnWindowsItem->setToolTip(QStringLiteral("The ball lands on the tops of windows"));
    }
    menu->setToolTipsVisible(true);
    menu->addSeparator();
    heading(QStringLiteral("Theme"));
    themeItems.clear();
    for (const Theme& theme : Theme::all()) {
        QAction* item = menu->addAction(indented(theme.name));
        item->setCheckable(true);
        item->setData(QString::fromStdString(theme.id));
        connect(item, &QAction::triggered, this, [this, item] { pickTheme(item); });
        themeItems[theme.id] = item;
    }
    menu->addSeparator();
    heading(QStringLiteral("Air Resistance"));
    airItems.clear();
    for (const AirMode& mode : AirMode::all()) {
        QAction* item = menu->addAction(indented(mode.name));
        item->setCheckable(true);
        item->setData(QString::fromStdString(mode.id));
        connect(item, &QAction::triggered, this, [this, item] { pickAir(item); });
        airItems[mode.id] = item;
    }
    menu->addSeparator();
    screenMenu = menu->addMenu(QStringLiteral("Screen"));
    rebuildScreenMenu();
    alwaysOnTopItem = command(QStringLiteral("Always on Top"), &AppDelegate::toggleAlwaysOnTop);
    alwaysOnTopItem->setCheckable(true);
    alwaysOnTopItem->setChecked(alwaysOnTop);
    launchAtLoginItem = command(QStringLiteral("Launch at Login"), &AppDelegate::toggleLaunchAtLogin);
    launchAtLoginItem->setCheckable(true);
    menu->addSeparator();
    QAction* quit = menu->addAction(QStringLiteral("Quit Swishy"));
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, qApp, [] { terminate(); }, Qt::QueuedConnection);

    // The shortcuts it shows work while it is open.
    new MenuShortcuts(*menu);
    trayIcon->setContextMenu(menu.get());
    const bool menuInSurface = presenter && presenter->capabilities().menuDrawnInSurface;
    // A left click opens the menu too, as the only way in, and so does a right click on a tray
    // host that asks the item for its menu instead of drawing it (swaybar).
    trayClick_ = std::make_unique<TrayClick>();
    connect(trayIcon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) openMenuFromTray();
    });
    trayIcon->show();
    trayPresence = std::make_unique<TrayPresence>();
    // The same menu on a right-click of the hoop, tray or not: one gesture everywhere. Inside
    // the surface where Qt's popups cannot be placed beside it (see SurfaceMenu).
    if (menuInSurface) {
        surfaceMenu = std::make_unique<SurfaceMenu>(*presenter, *menu);
        surfaceMenu->onClosed = [this] {
            refreshInputRegion();
            resumeTracking();
        };
    } else if (presenter) {
        // Qt's popup: the surface hears what the popup's grab cannot (see
        // Surface::setPopupMenuOpen) while it is open, and says when the user went elsewhere.
        connect(menu.get(), &QMenu::aboutToHide, this, [this] {
            if (presenter) presenter->surface().setPopupMenuOpen(false, 0, 0);
        });
        presenter->surface().onPopupMenuDismissed = [this] { closePopupMenu(); };
    }

    syncMenuState();
}

void AppDelegate::openMenuFromTray() {
    const std::optional<QPoint> clicked = trayClick_ ? trayClick_->take() : std::nullopt;
    if (surfaceMenu) {
        if (surfaceMenu->isOpen()) return;
        // Where the host says the click was, in the surface; without a word from it, the top
        // right corner, where trays sit. Moved inside the surface as far as it takes.
        const platform::PixelRect frame = presenter->surface().frameOnScreen();
        const QPoint at = clicked ? *clicked - QPoint(frame.x, frame.y) : QPoint(frame.width, 0);
        surfaceMenu->open(at.x(), at.y());
        refreshInputRegion();
        return;
    }
    // Qt's popup, once the click is done with: an X11 tray shows it on a right click by itself.
    QTimer::singleShot(0, this, [this, clicked] {
        if (menu && !menu->isVisible()) popUpMenu(clicked.value_or(QCursor::pos()));
    });
}

void AppDelegate::popUpMenu(const QPoint& at) {
    menu->popup(at);
    if (presenter && menu->isVisible()) presenter->surface().setPopupMenuOpen(true, at.x(), at.y());
}

void AppDelegate::closePopupMenu() {
    if (!menu || !menu->isVisible()) return;
    if (screenMenu) screenMenu->hide();
    menu->hide();
}

bool AppDelegate::openHoopMenu(const platform::PointerEvent& press, platform::Point p) {
    if (!scene || !menu || !opensHoopMenu(*scene, p)) return false;
    if (surfaceMenu) {
        surfaceMenu->open(press.x, press.y);
        refreshInputRegion();
        return true;
    }
    // Qt's own popup at the pointer, once the press that opened it lets the pointer go (the
    // surface's windows may hold it on a connection of their own).
    presenter->surface().releasePointer();
    const platform::PixelRect at = presenter->surface().frameOnScreen();
    if (!menu->isVisible()) popUpMenu(QPoint(at.x + int(std::lround(press.x)), at.y + int(std::lround(press.y))));
    return true;
}

void AppDelegate::syncMenuState() {
    if (!scene) return;
    // The tray icon is the theme's ball: redrawn when the theme has changed.
    if (trayIcon && trayIconTheme_ != scene->theme.id) {
        trayIconTheme_ = scene->theme.id;
        const QIcon icon = ballIcon(scene->ballTexture);
        trayIcon->setIcon(icon);
        QApplication::setWindowIcon(icon);
    }
    if (showStandItem) showStandItem->setChecked(scene->showStand);
    if (bounceOnWindowsItem) bounceOnWindowsItem->setChecked(scene->bounceOnWindows);
    for (auto& [id, item] : themeItems) item->setChecked(id == scene->theme.id);
    for (auto& [id, item] : airItems) item->setChecked(id == scene->air.id);
    if (launchAtLoginItem) launchAtLoginItem->setChecked(loginItem.isEnabled());
}

void AppDelegate::updateScore(std::int64_t score) {
    if (scoreItem) scoreItem->setText(QStringLiteral("Score: ") + QString::number(score));
}

void AppDelegate::resetBall() {
    if (scene) SceneCommands::resetBall(*scene);
}

void AppDelegate::resetScore() {
    if (scene) SceneCommands::resetScore(*scene);
    updateScore(0);
}

void AppDelegate::flipHoop() {
    if (scene) SceneCommands::flipHoop(*scene);
}

void AppDelegate::toggleStand() {
    if (!scene) return;
    SceneCommands::toggleStand(*scene);
    syncMenuState();
}

void AppDelegate::toggleBounceOnWindows() {
    if (!scene) return;
    SceneCommands::toggleBounceOnWindows(*scene);
    if (windowWatch) windowWatch->setWatching(scene->bounceOnWindows);
    windowsChanged();
    syncMenuState();
}

void AppDelegate::windowsChanged() {
    if (!scene || !presenter) return;
    const bool watching = windowWatch && scene->bounceOnWindows;
    if (!watching) {
        scene->setWindows({});
        return;
    }
    platform::PixelRect frame = presenter->surface().frameOnScreen();
    // A surface that is not told where it is (a layer surface) is taken to start at its monitor's
    // top-left corner: right for panels along the bottom, a panel's height off for one on top.
    if (!presenter->capabilities().knowsScreenOrigin)
        if (const auto monitor = toyMonitor()) {
            frame.x = monitor->geometry.x;
            frame.y = monitor->geometry.y;
        }
    scene->setWindows(sceneWindows(windowWatch->windows(), frame));
}

void AppDelegate::pickTheme(QAction* item) {
    if (!scene || !item || item->data().typeId() != QMetaType::QString) return;
    SceneCommands::pickTheme(*scene, item->data().toString().toStdString());
    syncMenuState();
}

void AppDelegate::pickAir(QAction* item) {
    if (!scene || !item || item->data().typeId() != QMetaType::QString) return;
    SceneCommands::pickAir(*scene, item->data().toString().toStdString());
    syncMenuState();
}

void AppDelegate::rebuildScreenMenu() {
    if (!screenMenu || !presenter) return;
    screenMenu->clear();
    const std::optional<platform::Monitor> current = toyMonitor();
    for (const platform::Monitor& monitor : presenter->surface().monitors()) {
        QAction* item = screenMenu->addAction(QString::fromStdString(screenItemTitle(monitor)));
        item->setCheckable(true);
        item->setChecked(current && current->name == monitor.name);
        item->setData(QString::fromStdString(monitor.name));
        connect(item, &QAction::triggered, this, [this, item] { pickScreen(item); });
    }
    // Where the window system names no monitors there is nothing to choose.
    screenMenu->menuAction()->setEnabled(!screenMenu->isEmpty());
}

void AppDelegate::pickScreen(QAction* item) {
    if (!item || item->data().typeId() != QMetaType::QString) return;
    platform::services().settings->setString(screenKey, item->data().toString().toStdString());
    screensChanged();
    rebuildScreenMenu();
}

void AppDelegate::toggleAlwaysOnTop() { setAlwaysOnTop(!alwaysOnTop); }

void AppDelegate::toggleLaunchAtLogin() {
    std::string error;
    const bool ok = loginItem.isEnabled() ? loginItem.unregisterItem(&error) : loginItem.registerItem(&error);
    if (!ok) {
        platform::services().log->line("swishy: " + error);
        if (beep) beep();
    }
    syncMenuState();
}

void AppDelegate::answerSecondStart() {
    if (!scene) return;
    // Someone looking for the toy: above the windows, where it can be seen (as at the first run),
    // with a word on how to let it settle again.
    const bool lifted = !alwaysOnTop;
    setAlwaysOnTop(true);
    scene->answerSecondStart(lifted);
    resumeTracking();
}

// ---- Pointer tracking ----------------------------------------------------------------------

void AppDelegate::startPointerTracking() {
    pointerTick = std::make_unique<platform::FrameTicker>();
    pointerTick->onTick = [this](double) { tick(); };
    if (presenter) presenter->input().onActivity = [this] { resumeTracking(); };
    pointerTick->start();
}

void AppDelegate::resumeTracking() {
    if (pointerTick && !pointerTick->isActive()) pointerTick->start();
}

void AppDelegate::tick() {
    if (!presenter || !scene) return;
    platform::InputSource& input = presenter->input();
    lastSample_ = input.read();
    tracker.tick(*scene, lastSample_);
    // Separate windows follow the scene alone, not the pointer: set after each frame, not here.
    if (!presenter->capabilities().regionIsSeparateWindows) refreshInputRegion();

    // A tick with the same input, the scene paused and no drag decides nothing new: sleep until
    // an input event, a frame or a refit.
    if (input.steady() && presenter->isPaused() && !scene->draggingBall && !scene->draggingHoop) {
        pointerTick->stop();
        input.sleep();
    }
}

void AppDelegate::refreshInputRegion() {
    if (!presenter || !scene) return;
    if (presenter->capabilities().regionIsSeparateWindows) {
        // Windows only where something is drawn or takes a click; none ever the whole surface.
        // Their pixels are logical ones (they are never scaled).
        presenter->setInputRegion(overlayPieces(*scene, scene->size()));
        return;
    }
    // All of it while the surface takes clicks, or while the menu is open in it.
    if (!tracker.letsClicksThrough || (surfaceMenu && surfaceMenu->grabsPointer())) {
        presenter->setInputRegion(presenter->wholeSurface());
        return;
    }
    const GrabParts parts = ballInInputShape() ? GrabParts::BallAndHoop : GrabParts::HoopOnly;
    presenter->setInputRegion(grabAreaPixels(*scene, scene->size(), presenter->surface().scale(), parts));
}

// Every change of the input region is a request, and where the region is the drawn window's own
// (XWayland) the compositor's work too. A flying ball's grab area would change it every frame;
// it only matters to a press that arrives with the pointer before the tick sees it there, so it
// stays out while the ball moves and the pointer is not near it. A ball that stays put keeps its
// area wherever the pointer is: that costs nothing.
bool AppDelegate::ballInInputShape() const {
    if (!scene->ball || !ballMoving_ || !presenter || presenter->isPaused()) return true;
    return lastSample_.pointerInWindow &&
           platform::distance(lastSample_.pointer, scene->ball->position()) <= ballShapeReach;
}

void AppDelegate::noteBallMotion() {
    if (!scene || !scene->ball) return;
    const platform::Point at = scene->ball->position();
    // Creeping by a quarter of a point a frame or less, the grab area changes seldom.
    ballMoving_ = platform::distance(at, ballAtLastFrame_) > 0.25;
    ballAtLastFrame_ = at;
}

// ---- First-run welcome ---------------------------------------------------------------------

void AppDelegate::showWelcomeIfFirstRun() {
    platform::SettingsStore& settings = *platform::services().settings;
    if (settings.boolValue(launchedBeforeKey).value_or(false)) return;
    // Written first: a run that ends while the welcome is open does not show it again.
    settings.setBool(launchedBeforeKey, true);
    setAlwaysOnTop(true);

    // Not modal: the toy stays playable while the welcome is open.
    auto* box = new QMessageBox;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Swishy"));
    box->setText(QStringLiteral("Swishy is on your desktop"));
    // Where the menu is and how to dribble, as this desktop has it now: the tray icon or the
    // hoop's right-click; Space or, where no key reaches the toy, a right-click.
    const bool trayHost = trayPresence ? trayPresence->isAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
    const bool keysReach = presenter && presenter->input().readsKeys();
    box->setInformativeText(QString::fromStdString(welcomeText(trayHost, keysReach)));
    box->setIconPixmap(QPixmap::fromImage(ballImage(64, scene ? scene->ballTexture : nullptr)));
    box->addButton(QStringLiteral("Got it"), QMessageBox::AcceptRole);
    box->setModal(false);
    box->setWindowModality(Qt::NonModal);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    // Centred on the toy's work area, so that it opens on the toy's monitor.
    box->adjustSize();
    const QRect area = targetFrame();
    box->move(area.center() - QPoint(box->width() / 2, box->height() / 2));
    welcome = box;
    box->show();
    box->raise();
    box->activateWindow();
}

}  // namespace swishy
