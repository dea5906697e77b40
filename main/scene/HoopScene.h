// SPDX-License-Identifier: MIT
// The game: a scene holding the screen edges, the hoop (picture, net and physics bodies), the
// ball on its tether, the play state (drags, slack, squash, rest), the score and the persisted
// settings. It reads no clock of its own: frame time comes in through update(t), and only the
// bounce cooldown asks the wall clock it was handed. Input arrives as plain event locations, so a
// test or a replay can drive it exactly as the overlay view does. No Qt, no X11.
//
// Public fields are read (and in tests written) by the shell and the tests; the operations keep
// the invariants between them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "main/model/AirMode.h"
#include "main/model/HoopGeometry.h"
#include "main/model/Theme.h"
#include "main/scene/WindowLedges.h"
#include "platform/core/Geometry.h"
#include "platform/desktop/Services.h"
#include "platform/scene/Scene.h"
#include "platform/scene/ShapeNode.h"
#include "platform/scene/Texture.h"

namespace swishy {

class NetNode;

class HoopScene : public platform::Scene {
public:
    // Tuning. Lengths in points, times in seconds, speeds in points per second.
    static constexpr double ballRadius = 26;
    static constexpr double restitution = 0.64;  // ball and floor
    static constexpr double maxSpeed = 2600;
    static constexpr double grabSlack = 1.3;     // grab distance = ballRadius * grabSlack
    static constexpr double idleDelay = 1.6;     // rest time before the view pauses
    static constexpr double stiffness = 140;     // tether spring
    static constexpr double damping = 6;         // tether damping, times air.tetherDamping
    static constexpr double fullStretch = 260;   // tether length at which tetherStretch is 1
    static constexpr double bouncePower = 1250;  // times air.bounceScale
    static constexpr double slackTime = 0.22;    // tether slack after a bounce

    // Physics categories: the ball bounces off solids and passes through the sensor, and only
    // ball-sensor contact starts reach didBegin.
    static constexpr std::uint32_t ballCategory = 1;
    static constexpr std::uint32_t solidCategory = 2;
    static constexpr std::uint32_t sensorCategory = 4;

    // A node carrying one hoop body, and its offset from hoopOrigin. The node is a child of the
    // scene (bodies take scene positions), not of hoopRoot; whoever moves the hoop moves it too.
    struct HoopBody {
        std::shared_ptr<platform::Node> node;
        platform::Point local;
    };

    // What the scene reads from outside, handed in by whoever builds it (the shell, the headless
    // stage); nothing of it is owned and all of it outlives the scene. The settings keep its
    // choices, the wall clock times the bounce cooldown, and with SWISHY_SNAPSHOT in the
    // environment it logs each rebuild of the hoop.
    struct Context {
        platform::SettingsStore* settings = nullptr;
        const platform::Clock* clock = nullptr;
        platform::SystemLog* log = nullptr;
        const platform::Environment* environment = nullptr;

        // The same services as the installed set.
        static Context of(const platform::Services& services);
    };

    HoopScene(platform::Size size, Context context);
    ~HoopScene() override;

    // Scene callbacks.
    void didMove(platform::View& view) override;
    void didChangeSize(platform::Size oldSize) override;
    void mouseDown(platform::Point location) override;
    void rightMouseDown(platform::Point location) override;
    void otherMouseDown(platform::Point location) override;
    void mouseDragged(platform::Point location) override;
    void mouseUp(platform::Point location) override;
    void didBegin(const platform::Contact& contact) override;
    void update(double timestamp) override;
    // The ball's picture follows the rotation its body has just been given.
    void didSimulatePhysics() override;

    // The hoop's height in a scene this tall: 0.52 of it, at most 520, and never so short that
    // the ball cannot drop through the net.
    static double hoopHeight(double sceneHeight, const HoopArt& art);

    // Set-up and settings.
    void loadTextures();
    void build();
    platform::Point ballSpawn() const;
    // Sets hoopOrigin to hoopPlace moved just enough for the hoop's content to stay in the scene.
    void clampHoopOrigin();
    // `origin` moved just enough for the hoop's content to stay in the scene.
    platform::Point clampedHoopOrigin(platform::Point origin) const;
    void saveLayout();
    void setTheme(const Theme& newTheme);
    void setAir(const AirMode& newAir);
    // Restarts a frame loop paused at rest; the next frame then has a zero time step.
    void wake();

    // The hoop.
    void buildHoopContents();
    std::vector<platform::Rect> solidRects() const;  // in hoopRoot's frame
    void flipHoop();
    void resetBall();
    // The scene's part of the stand command: flips showStand, rebuilds the hoop, saves.
    void toggleStand();
    // The scene's part of the score reset.
    void resetScore();

    // The tops of the user's windows as ledges (Bounce on Windows). The option is saved under
    // its own key when it changes; the windows come from the shell (or a replay) whenever they
    // change, bottom to top in scene points, and are kept while the option is off. The ledges'
    // bodies are rebuilt only when the set of visible ledges changes, and a scene at rest wakes
    // only when a ledge that came or went lies within the ball's reach.
    static constexpr const char* bounceOnWindowsKey = "bounceOnWindows";
    void setBounceOnWindows(bool on);
    void setWindows(std::vector<platform::Rect> bottomToTop);
    const std::vector<platform::Rect>& windows() const { return windows_; }
    // The ledges with bodies in the world now (none while the option is off).
    const std::vector<Ledge>& ledges() const { return ledges_; }
    // Ends a hoop drag in progress where the hoop is now, saving that place, as a release there
    // would; nothing when no hoop is being dragged. For a program that ends mid-drag (a signal,
    // Quit from the keyboard), which gets no release.
    void finishHoopDrag();
    // The answer to a second start of the program: the ball hops up where it can be seen (put
    // back first if it is off screen) under a note saying the toy is already running, and, when
    // the start lifted the toy above the windows, how to let it settle again.
    void answerSecondStart(bool liftedAboveWindows = false);

    // Handling.
    // Where the tether pulls a held ball: the pointer, unless a solid or the screen's edge is in
    // the way; then the nearest place on the ball's side where it can rest against it. Pulled at
    // the pointer itself, a ball pressed into a solid bounces off it every frame and shakes.
    platform::Point tetherTarget() const;
    bool canGrab(platform::Point scenePoint) const;
    bool canGrabHoop(platform::Point scenePoint) const;
    void bounceBall();
    void clampBallSpeed();

    // Scene contents.
    std::shared_ptr<platform::Node> ball;
    std::shared_ptr<platform::ShapeNode> tether;
    std::shared_ptr<platform::Node> hoopRoot;
    std::shared_ptr<NetNode> net;
    std::optional<HoopGeometry> geometry;  // in hoopRoot's frame: origin always (0, 0)

    // Choices, persisted by saveLayout.
    Theme theme = Theme::classic();
    bool showStand = true;
    AirMode air = AirMode::medium();
    bool bounceOnWindows = false;  // saved under bounceOnWindowsKey, not by saveLayout

    std::shared_ptr<const platform::Texture> headTexture;
    std::shared_ptr<const platform::Texture> standTexture;
    std::shared_ptr<const platform::Texture> rimTexture;
    std::shared_ptr<const platform::Texture> ballTexture;

    std::vector<HoopBody> hoopBodies;
    // Where the user put the hoop: restored from the settings, placed by default on the first
    // build, or dragged to. This is what saveLayout writes; a screen too small for it never
    // changes it, so the hoop goes back there when the screen grows again.
    platform::Point hoopPlace;
    // Scene position of hoopRoot (the bottom-left of the art box) as drawn: hoopPlace kept on
    // this screen by clampHoopOrigin.
    platform::Point hoopOrigin;
    bool hoopPlaced = false;  // hoopPlace holds a restored or default placement
    bool hoopFlipped = false;

    // Play state.
    bool draggingBall = false;
    bool draggingHoop = false;
    platform::Vector hoopGrabOffset;  // pointer minus hoopRoot's position at the grab
    platform::Point cursor;           // last pointer position, scene coordinates
    double tetherSlack = 0;           // seconds of slack left
    double tetherStretch = 0;         // 0...1
    double squash = 0;                // 0...1, 1 right after a bounce
    double lastBounce = 0;            // wall-clock seconds of the last accepted bounce
    double restedFor = 0;             // seconds at rest
    double lastUpdate = 0;            // timestamp of the previous frame; 0: none
    bool scoringArmed = true;
    std::int64_t score = 0;
    std::function<void(std::int64_t)> onScore;

    // A press this close to the ball's centre (or closer) reaches it: 33.800000000000004.
    static constexpr double grabRadius = ballRadius * grabSlack;
    // Margin around each hoop solid within which a press grabs the hoop.
    static constexpr double hoopGrabMargin = 8;

private:
    Context context_;
    std::vector<platform::Rect> windows_;
    std::vector<Ledge> ledges_;
    std::vector<std::shared_ptr<platform::Node>> ledgeNodes_;

    void restoreSettings();
    void addScreenEdges();
    // Makes the ledges' bodies match the windows and the option; `mayWake`: wakes a scene at rest
    // when a ledge that changed lies within the ball's reach.
    void updateLedges(bool mayWake);
    void addBall();
    void addHoopBody(std::shared_ptr<platform::PhysicsBody> body, platform::Point local);
    void logHoopRebuilt() const;
    bool ballWithinReach(platform::Point p) const;
};

}  // namespace swishy
