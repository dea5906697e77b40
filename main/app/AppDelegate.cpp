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

#include <cmath>

#include "main/app/HoopMenu.h"
#include "main/app/LayerOverlay.h"
#include "main/app/MenuShortcuts.h"
#include "main/app/OverlayGeometry.h"
#include "main/app/OverlayView.h"
#include "main/app/OverlayWindow.h"
#include "main/app/PieceLayout.h"
#include "main/app/SurfaceMenu.h"
#include "main/app/TrayIcon.h"
#include "main/app/TrayPresence.h"
#include "main/app/Welcome.h"
#include "main/model/AirMode.h"
#include "main/model/Theme.h"
#include "main/scene/HoopScene.h"
#include "main/scene/SceneCommands.h"
#include "platform/desktop/FrameTicker.h"
#include "platform/desktop/Services.h"
#include "platform/desktop/WindowSystem.h"
#include "platform/desktop/LayerSurface.h"
#include "platform/desktop/wayland/SurfacePointerInput.h"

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
    applicationWillTerminate();
    if (scene) scene->onScore = nullptr;
    surfaceMenu.reset();  // before the menu it shows and the surface it shows in
    statusItem.reset();  // before the menu it shows
    trayPresence.reset();
    menu.reset();
    delete welcome.data();
    // The view (a child of the window) presents the scene; both go before the scene. The layer
    // surface goes with its overlay: nothing of it stays on screen.
    layer.reset();
    window.reset();
    view = nullptr;
}

// ---- Launch and the window -----------------------------------------------------------------

void AppDelegate::applicationDidFinishLaunching() {
    buildWindow();
    buildStatusItem();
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

void AppDelegate::applicationWillTerminate() {
    if (scene) scene->finishHoopDrag();  // a hoop held when the program ends stays where it is
    if (hitTimer) hitTimer->stop();
    if (view) view->stopFrames();
    if (layer) layer->stopFrames();
}

bool AppDelegate::overlayPaused() const {
    if (layer) return layer->isPaused();
    return view && view->isPaused();
}

QRect AppDelegate::targetFrame() const {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen && !QGuiApplication::screens().isEmpty()) screen = QGuiApplication::screens().first();
    if (!screen) return QRect(0, 0, 1280, 720);  // Qt always reports a screen; a size to live with if not
    const PixelRect f = overlayFrame(pixelRect(screen->geometry()), pixelRect(screen->availableGeometry()));
    return QRect(f.x, f.y, f.width, f.height);
}

void AppDelegate::buildWindow() {
    if (layerSurface) {
        buildLayer();
        return;
    }
    const QRect frame = targetFrame();
    window = std::make_unique<OverlayWindow>(frame);
    window->onMapped = [this] { refreshInputShape(); };

    scene = std::make_shared<HoopScene>(platform::Size{double(frame.width()), double(frame.height())},
                                        HoopScene::Context::of(platform::services()));
    scene->onScore = [this](std::int64_t score) { updateScore(score); };

    view = new OverlayView;
    view->afterFrame = [this] {
        noteBallMotion();
        refreshInputShape();
        resumeTracking();  // a running scene moves what the pointer may be over
    };
    // Without a compositor the window's shape follows what the view draws.
    view->afterPaint = [this](const QRegion& area) { window->contentPainted(area); };
    // With a compositor, frames go straight to the window: Qt's repaint machinery and backing
    // store cost more than all the rest of a frame.
    // SWISHY_QT_FRAMES=1 keeps them on Qt's path (to compare the two).
    if (qEnvironmentVariableIntValue("SWISHY_QT_FRAMES") != 1)
        view->putFrame = [this](const QImage& pixels, const QPoint& origin) { return window->putFrame(pixels, origin); };
    window->setContentView(view);
    view->presentScene(scene);
    // The window starts out letting every click through but those on the ball and the hoop.
    refreshInputShape();
    window->orderFront();
    view->startFrames();
}

void AppDelegate::buildLayer() {
    layer = std::make_unique<LayerOverlay>(std::move(layerSurface));
    // Until the compositor's first configure gives the surface's size, the screen's work area
    // as Qt sees it; the configure refits. Pieces go where the work area is.
    const QRect frame = targetFrame();
    layer->place(pixelRect(frame));
    platform::Size size = layer->size();
    if (!layer->isConfigured()) size = {double(frame.width()), double(frame.height())};
    scene = std::make_shared<HoopScene>(size, HoopScene::Context::of(platform::services()));
    scene->onScore = [this](std::int64_t score) { updateScore(score); };
    layer->afterFrame = [this] {
        noteBallMotion();
        refreshInputShape();
        resumeTracking();
    };
    layer->onConfigure = [this] { screensChanged(); };
    layer->onClosed = [](const std::string& why) {
        platform::services().log->line("swishy: " + why + "; quitting");
        terminate();
    };
    layer->presentScene(scene);
    refreshInputShape();
    layer->startFrames();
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
    if (layer && scene) {
        // A layer surface's size is the compositor's to give (the output less the panels'
        // zones); the pieces follow the work area.
        layer->place(pixelRect(targetFrame()));
        if (!layer->isConfigured()) return;
        const platform::Size size = layer->size();
        if (size.width != scene->size().width || size.height != scene->size().height) scene->setSize(size);
        layer->invalidateAll();
        refreshInputShape();
        resumeTracking();
        return;
    }
    if (!window || !scene) return;
    const QRect frame = targetFrame();
    window->setFrame(frame);
    if (view) view->setGeometry(0, 0, frame.width(), frame.height());
    scene->setSize({double(frame.width()), double(frame.height())});
    if (view) view->invalidateAll();
    refreshInputShape();
    resumeTracking();
}

void AppDelegate::setAlwaysOnTop(bool on) {
    alwaysOnTop = on;
    if (alwaysOnTopItem) alwaysOnTopItem->setChecked(on);
    if (window) {
        window->setFloating(on);
        window->orderFront();
    }
    if (layer) layer->setFloating(on);
}

// ---- The menu ------------------------------------------------------------------------------

void AppDelegate::buildStatusItem() {
    statusItem = std::make_unique<QSystemTrayIcon>();
    const QIcon icon = ballIcon(scene ? scene->ballTexture : nullptr);
    statusItem->setIcon(icon);
    statusItem->setToolTip(QStringLiteral("Swishy"));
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
    alwaysOnTopItem = command(QStringLiteral("Always on Top"), &AppDelegate::toggleAlwaysOnTop);
    alwaysOnTopItem->setCheckable(true);
    alwaysOnTopItem->setChecked(false);
    launchAtLoginItem = command(QStringLiteral("Launch at Login"), &AppDelegate::toggleLaunchAtLogin);
    launchAtLoginItem->setCheckable(true);
    menu->addSeparator();
    QAction* quit = menu->addAction(QStringLiteral("Quit Swishy"));
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, qApp, [] { terminate(); }, Qt::QueuedConnection);

    // The shortcuts it shows work while it is open.
    new MenuShortcuts(*menu);
    statusItem->setContextMenu(menu.get());
    // A left click opens the menu too, as the only way in. Not on the layer-shell path: there
    // Qt knows no pointer position and a parentless popup lands far from the icon (centred on
    // KWin, tiled on sway); the StatusNotifierItem host shows the same menu on a right click.
    connect(statusItem.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (layer && !layer->showsOnlyInputRegion()) return;
        if (reason == QSystemTrayIcon::Trigger && menu && !menu->isVisible()) menu->popup(QCursor::pos());
    });
    statusItem->show();
    trayPresence = std::make_unique<TrayPresence>();
    // The same menu on a right-click of the hoop, tray or not: one gesture everywhere.
    if (view) new HoopMenu(*view, *menu, scene);
    if (layer && layer->showsOnlyInputRegion()) {
        // The pieces are X11 windows beside Qt's: Qt's own popup opens at the pointer, once the
        // press that opened it lets the pointer go.
        layer->takesRightPress = [this](platform::Point p, double x, double y) {
            if (!scene || !opensHoopMenu(*scene, p)) return false;
            layer->surface().releasePointer();
            const platform::PixelRect at = layer->frameOnScreen();
            menu->popup(QPoint(at.x + int(std::lround(x)), at.y + int(std::lround(y))));
            return true;
        };
    } else if (layer) {
        // Inside the surface, at the pointer: see SurfaceMenu for why not Qt's popup.
        surfaceMenu = std::make_unique<SurfaceMenu>(*layer, *menu);
        layer->takesRightPress = [this](platform::Point p, double x, double y) {
            if (!scene || !opensHoopMenu(*scene, p)) return false;
            surfaceMenu->open(x, y);
            refreshInputShape();
            return true;
        };
    }

    syncMenuState();
}

void AppDelegate::syncMenuState() {
    if (!scene) return;
    // The tray icon is the theme's ball: redrawn when the theme has changed.
    if (statusItem && trayIconTheme_ != scene->theme.id) {
        trayIconTheme_ = scene->theme.id;
        const QIcon icon = ballIcon(scene->ballTexture);
        statusItem->setIcon(icon);
        QApplication::setWindowIcon(icon);
    }
    if (showStandItem) showStandItem->setChecked(scene->showStand);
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

void AppDelegate::toggleAlwaysOnTop() { setAlwaysOnTop(!alwaysOnTop); }

void AppDelegate::toggleLaunchAtLogin() {
    std::string error;
    const bool ok = loginItem.isEnabled() ? loginItem.unregisterItem(&error) : loginItem.registerItem(&error);
    if (!ok) {
        platform::services().log->line("swishy: " + error);
        beepOnce();
    }
    syncMenuState();
}

void AppDelegate::answerSecondStart() {
    if (!scene) return;
    scene->answerSecondStart();
    resumeTracking();
}

void AppDelegate::beepOnce() {
    ++beeps;
    if (beep) beep();
}

// ---- Pointer tracking ----------------------------------------------------------------------

void AppDelegate::startPointerTracking() {
    hitTimer = std::make_unique<platform::FrameTicker>();
    hitTimer->onTick = [this](double) { tick(); };
    if (layer) {
        input_ = layer->pointerInput();
        input_->onActivity = [this] { resumeTracking(); };
    } else if (window && window->windowHandle()) {
        input_ = platform::openInputSource(*window->windowHandle());
        input_->onActivity = [this] { resumeTracking(); };
    }
    hitTimer->start();
}

void AppDelegate::resumeTracking() {
    if (hitTimer && !hitTimer->isActive()) hitTimer->start();
}

void AppDelegate::tick() {
    if ((!window && !layer) || !scene || !input_) return;
    lastSample_ = input_->read();
    tracker.tick(*scene, lastSample_);
    // The pieces follow the scene alone, not the pointer: set after each frame, not here.
    if (!(layer && layer->showsOnlyInputRegion())) refreshInputShape();

    // A tick with the same input, the scene paused and no drag decides nothing new: sleep until
    // an input event, a frame or a refit.
    if (input_->steady() && overlayPaused() && !scene->draggingBall && !scene->draggingHoop) {
        hitTimer->stop();
        input_->sleep();
    }
}

void AppDelegate::refreshInputShape() {
    if (layer && scene && layer->showsOnlyInputRegion()) {
        // Windows only where something is drawn or takes a click; none ever the whole surface.
        layer->setInputRegion(overlayPieces(*scene, scene->size()));
        return;
    }
    if (layer && scene) {
        // The same areas as the X11 input shape, in the surface's logical pixels; all of it
        // while the menu is open in it.
        if (!tracker.ignoresMouseEvents || (surfaceMenu && surfaceMenu->grabsPointer())) {
            layer->setInputRegion(layer->wholeSurface());
            return;
        }
        const GrabParts parts = ballInInputShape() ? GrabParts::BallAndHoop : GrabParts::HoopOnly;
        layer->setInputRegion(grabAreaPixels(*scene, scene->size(), 1, parts));
        return;
    }
    if (!window || !scene) return;
    if (!tracker.ignoresMouseEvents) {
        window->setInputShape(window->wholeWindowShape());
        return;
    }
    const GrabParts parts = ballInInputShape() ? GrabParts::BallAndHoop : GrabParts::HoopOnly;
    window->setInputShape(grabAreaPixels(*scene, scene->size(), window->devicePixelRatioF(), parts));
}

// Every change of the input shape costs a compositor (picom) a repaint of the whole window: it
// takes a shape change for a resize. A flying ball's grab area would change the shape every
// frame; it only matters to a press that arrives with the pointer before the tick sees it there,
// so it stays out while the ball moves and the pointer is not near it. A ball that stays put
// keeps its area wherever the pointer is: that costs nothing.
bool AppDelegate::ballInInputShape() const {
    if (!scene->ball || !ballMoving_ || overlayPaused()) return true;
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
    const bool keysReach = input_ && input_->readsKeys();
    box->setInformativeText(QString::fromStdString(welcomeText(trayHost, keysReach)));
    box->setIconPixmap(QPixmap::fromImage(ballImage(64, scene ? scene->ballTexture : nullptr)));
    box->addButton(QStringLiteral("Got it"), QMessageBox::AcceptRole);
    box->setModal(false);
    box->setWindowModality(Qt::NonModal);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    welcome = box;
    box->show();
    box->raise();
    box->activateWindow();
}

}  // namespace swishy
