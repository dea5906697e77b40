#include "main/scene/HoopScene.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>

#include "main/net/NetNode.h"
#include "main/art/Art.h"
#include "platform/desktop/Services.h"
#include "platform/physics/PhysicsBody.h"
#include "platform/scene/Action.h"
#include "platform/scene/View.h"

namespace swishy {

using platform::Point;
using platform::Rect;
using platform::Size;
using platform::Vector;

namespace {

// Settings keys.
constexpr const char* kOriginX = "hoopOriginX";
constexpr const char* kOriginY = "hoopOriginY";
constexpr const char* kFlipped = "hoopFlipped";
constexpr const char* kThemeID = "themeID";
constexpr const char* kShowStand = "showStand";
constexpr const char* kAirModeID = "airModeID";

// Frame update.
constexpr double kLostMargin = 200;                  // beyond the left, right or bottom edge
constexpr double kLongestTetherStep = 0.022222222222222223;  // 1/45 s
constexpr double kSlackStiffness = 14;
constexpr double kTetherHiddenBelow = 10;
constexpr double kSquashRelaxTime = 0.16;
constexpr double kSquashScale = 0.22;
constexpr double kStretchGrowth = 0.08;
constexpr double kRestSpeed = 6;
constexpr double kRestSpin = 0.25;

// Bounce.
constexpr double kBounceCooldown = 0.06;
constexpr double kBounceKeep = 0.45;
constexpr double kBounceSpin = 3;

// Scoring.
constexpr double kScoreMinFallSpeed = 40;
constexpr double kRearmDelay = 0.7;
constexpr double kPopAboveRim = 30;

// Room the ball has to spare in the net's bottom opening, at the least: the net's sides carry a
// collision skin of a point and a half each, and a ball touching both sides wedges there.
constexpr double kNetClearance = 8;

// The radius of the rim's two end circles.
double rimRadius(const HoopGeometry& g) { return 0.55 * g.art.rimThickness * g.height; }

// A second start: the ball hops this fast, under a note this far above it.
constexpr double kHopSpeed = 900;
constexpr double kNoteAboveBall = 90;
constexpr double kNoteLineHeight = 30;  // the second line of a note, below the first

// A ledge that comes or goes this much beyond the ball's radius from its centre still counts as
// touching it: the skin of the edge and a ball that has not quite settled.
constexpr double kLedgeReachSlack = 4;

// Where the ball starts: its lowest point 2 points above the floor.
constexpr double kSpawnY = 28;

// A hoop body's scene position: the hoop's origin plus the body's offset from it.
Point placed(Point origin, Point local) { return {origin.x + local.x, origin.y + local.y}; }

}  // namespace

HoopScene::Context HoopScene::Context::of(const platform::Services& services) {
    return {services.settings, services.clock, services.log, services.environment};
}

HoopScene::HoopScene(Size size, Context context) : platform::Scene(size), context_(context) {
    assert(context_.settings && context_.clock && context_.log && context_.environment &&
           "HoopScene needs every service of its context: build it with Context::of(platform::services()) or a stage");
}
HoopScene::~HoopScene() = default;

// ---- Set-up and settings -------------------------------------------------------------------

void HoopScene::didMove(platform::View&) {
    // The scene always has the view's size and its anchor at the bottom left.
    backgroundColor = platform::Color::clear();
    physicsWorld().setGravity({0, -7});
    restoreSettings();
    loadTextures();
    build();
}

void HoopScene::restoreSettings() {
    platform::SettingsStore& settings = *context_.settings;
    hoopFlipped = settings.boolValue(kFlipped).value_or(false);
    if (auto id = settings.stringValue(kThemeID)) theme = Theme::named(*id);
    if (auto id = settings.stringValue(kAirModeID)) air = AirMode::named(*id);
    // Anything but a Boolean (missing, a string from a hand-edited file) shows the stand.
    showStand = settings.boolValue(kShowStand).value_or(true);
    bounceOnWindows = settings.boolValue(bounceOnWindowsKey).value_or(false);
    // A saved placement needs a number under "hoopOriginX"; a missing "hoopOriginY" reads as 0.
    // A value that is not finite (a damaged or hand-edited file) would put the hoop nowhere, so
    // it counts as no placement and the hoop gets its default place.
    if (auto x = settings.doubleValue(kOriginX)) {
        const double y = settings.doubleValue(kOriginY).value_or(0);
        if (std::isfinite(*x) && std::isfinite(y)) {
            hoopPlace = {*x, y};
            hoopOrigin = hoopPlace;
            hoopPlaced = true;
        }
    }
}

void HoopScene::didChangeSize(Size) {
    if (ball && size().width > 1) build();
}

void HoopScene::loadTextures() {
    headTexture = Art::texture("hoop-" + theme.textures, theme.palette, Art::maxLayerTextureSide);
    standTexture = Art::texture("stand-" + theme.textures, theme.palette, Art::maxLayerTextureSide);
    rimTexture = Art::texture("rim-" + theme.textures, theme.palette, Art::maxLayerTextureSide);
    ballTexture = Art::texture("ball-" + theme.textures, theme.palette, Art::maxBallTextureSide);
}

void HoopScene::build() {
    removeAllChildren();
    hoopBodies.clear();
    net = nullptr;
    hoopRoot = nullptr;
    tether = nullptr;
    ball = nullptr;

    const double h = hoopHeight(size().height, theme.art);
    geometry = HoopGeometry{.art = theme.art, .height = h, .origin = {0, 0}, .flipped = hoopFlipped};
    if (!hoopPlaced) {
        // Standing on the bottom edge, the art box's right side 70 points from the right edge.
        hoopPlace = {size().width - geometry->width() - 70, 0};
        hoopPlaced = true;
    }
    // Drawn where it was put, as far as this screen allows; the place itself stays.
    clampHoopOrigin();

    addScreenEdges();
    // The ledges' nodes went with the other children; new ones for this size, before the ball.
    ledges_.clear();
    ledgeNodes_.clear();
    updateLedges(false);

    hoopRoot = platform::Node::make();
    hoopRoot->setPosition(hoopOrigin);
    addChild(hoopRoot);
    buildHoopContents();

    tether = platform::ShapeNode::make();
    tether->lineCap = platform::LineCap::Round;
    tether->setZPosition(40);
    tether->setHidden(true);
    addChild(tether);

    addBall();
}

void HoopScene::addScreenEdges() {
    struct EdgeSpec {
        Point from, to;
        double restitution, friction;
    };
    const double w = size().width, hs = size().height;
    // No ceiling: the walls reach three heights up, so a ball flung high comes back between them.
    const EdgeSpec edges[] = {
        {{0, 0}, {w, 0}, restitution, 0.6},          // floor
        {{0, 0}, {0, 3 * hs}, 0.5, 0.4},             // left wall
        {{w, 0}, {w, 3 * hs}, 0.5, 0.4},             // right wall
    };
    for (const EdgeSpec& e : edges) {
        auto body = platform::PhysicsBody::edge(e.from, e.to);
        body->setDynamic(false);
        body->setRestitution(e.restitution);
        body->setFriction(e.friction);
        body->setCategoryBitMask(solidCategory);
        body->setCollisionBitMask(ballCategory);
        body->setContactTestBitMask(0);
        auto node = platform::Node::make();
        node->setPhysicsBody(std::move(body));
        addChild(std::move(node));
    }
}

void HoopScene::setBounceOnWindows(bool on) {
    if (on == bounceOnWindows) return;
    bounceOnWindows = on;
    context_.settings->setBool(bounceOnWindowsKey, on);
    updateLedges(true);
}

void HoopScene::setWindows(std::vector<Rect> bottomToTop) {
    windows_ = std::move(bottomToTop);
    updateLedges(true);
}

void HoopScene::updateLedges(bool mayWake) {
    // Not built yet (the scene is not presented): build() makes them.
    if (!geometry) return;
    std::vector<Ledge> wanted = bounceOnWindows ? visibleLedges(windows_, size()) : std::vector<Ledge>{};
    if (wanted == ledges_) return;

    // The floor's bounce and grip; static one-sided bodies, each on a node of its own.
    std::vector<std::shared_ptr<platform::Node>> nodes;
    nodes.reserve(wanted.size());
    for (const Ledge& ledge : wanted) {
        // Reused where the same ledge stays: its body keeps its contact with a resting ball.
        const auto kept = std::find(ledges_.begin(), ledges_.end(), ledge);
        if (kept != ledges_.end() && ledgeNodes_[std::size_t(kept - ledges_.begin())]) {
            nodes.push_back(std::move(ledgeNodes_[std::size_t(kept - ledges_.begin())]));
            continue;
        }
        auto body = platform::PhysicsBody::oneSidedEdge({ledge.left, ledge.y}, {ledge.right, ledge.y});
        body->setDynamic(false);
        body->setRestitution(restitution);
        body->setFriction(0.6);
        body->setCategoryBitMask(solidCategory);
        body->setCollisionBitMask(ballCategory);
        body->setContactTestBitMask(0);
        auto node = platform::Node::make();
        node->setPhysicsBody(std::move(body));
        addChild(node);
        nodes.push_back(std::move(node));
    }
    for (auto& node : ledgeNodes_)
        if (node) node->removeFromParent();

    // A ledge that came or went near the ball changes what holds it up; any other leaves a ball
    // at rest where it is.
    bool nearBall = false;
    if (mayWake && ball) {
        const Point p = ball->position();
        const double reach = ballRadius + kLedgeReachSlack;
        const auto near = [&](const std::vector<Ledge>& from, const std::vector<Ledge>& other) {
            for (const Ledge& l : from)
                if (std::find(other.begin(), other.end(), l) == other.end() && distanceToLedge(p, l) <= reach)
                    return true;
            return false;
        };
        nearBall = near(ledges_, wanted) || near(wanted, ledges_);
    }
    ledges_ = std::move(wanted);
    ledgeNodes_ = std::move(nodes);
    if (nearBall) wake();
}

void HoopScene::addBall() {
    ball = Art::ball(ballRadius, ballTexture);
    ball->setPosition({ballSpawn().x, kSpawnY});
    auto body = platform::PhysicsBody::circle(ballRadius);
    body->setDynamic(true);
    body->setMass(0.62);
    body->setRestitution(restitution);
    body->setFriction(0.45);
    body->setLinearDamping(air.linearDamping);
    body->setAngularDamping(air.angularDamping);
    body->setAllowsRotation(true);
    body->setUsesPreciseCollisionDetection(true);
    body->setCategoryBitMask(ballCategory);
    body->setCollisionBitMask(solidCategory);
    body->setContactTestBitMask(sensorCategory);
    ball->setPhysicsBody(std::move(body));
    addChild(ball);  // last, after the tether
}

double HoopScene::hoopHeight(double sceneHeight, const HoopArt& art) {
    // The net's bottom opening is this share of the box height; the hoop is kept at least tall
    // enough for the ball to drop through it with room to spare, so that on a short screen the
    // ball neither wedges on the rim nor comes to rest in the net.
    const double opening = (1 - art.netTaper) * (art.backboardX - art.rimTipX) * art.aspect;
    const double tallEnough = opening > 0 ? (2 * ballRadius + kNetClearance) / opening : 0;
    return std::max(std::min(520.0, 0.52 * sceneHeight), tallEnough);
}

Point HoopScene::ballSpawn() const {
    assert(geometry && "HoopScene::ballSpawn: build the scene first");
    const double w = size().width;
    const double middle = hoopOrigin.x + geometry->width() / 2;
    // Start on the side away from the hoop.
    const double x = middle > 0.5 * w ? std::min(420.0, 0.22 * w) : std::max(0.78 * w, w - 420);
    return {x, kSpawnY};
}

void HoopScene::clampHoopOrigin() {
    if (!geometry) return;
    hoopOrigin = clampedHoopOrigin(hoopPlace);
}

Point HoopScene::clampedHoopOrigin(Point origin) const {
    if (!geometry) return origin;
    const Rect b = geometry->contentBounds(showStand);
    const double loX = -b.minX(), loY = -b.minY();
    const double hiX = size().width - b.maxX(), hiY = size().height - b.maxY();
    // Into lo...hi when the content fits; at lo (left or bottom edge on the scene's) when not.
    return {std::min(std::max(loX, hiX), std::max(loX, origin.x)),
            std::min(std::max(loY, hiY), std::max(loY, origin.y))};
}

void HoopScene::saveLayout() {
    platform::SettingsStore& settings = *context_.settings;
    // The place the user chose, not where a smaller screen happens to draw it.
    settings.setDouble(kOriginX, hoopPlace.x);
    settings.setDouble(kOriginY, hoopPlace.y);
    settings.setBool(kFlipped, hoopFlipped);
    settings.setString(kThemeID, theme.id);
    settings.setBool(kShowStand, showStand);
    settings.setString(kAirModeID, air.id);
}

void HoopScene::setTheme(const Theme& newTheme) {
    if (newTheme.id == theme.id) return;
    wake();
    theme = newTheme;
    loadTextures();
    build();
    saveLayout();
}

void HoopScene::setAir(const AirMode& newAir) {
    if (newAir.id == air.id) return;
    wake();
    air = newAir;
    if (ball && ball->physicsBody()) {
        ball->physicsBody()->setLinearDamping(air.linearDamping);
        ball->physicsBody()->setAngularDamping(air.angularDamping);
    }
    saveLayout();
}

void HoopScene::wake() {
    restedFor = 0;
    lastUpdate = 0;
    setPaused(false);
    if (platform::View* v = view()) v->setPaused(false);
}

// ---- The hoop --------------------------------------------------------------------------------

std::vector<Rect> HoopScene::solidRects() const {
    if (!geometry) return {};
    if (!showStand) return {geometry->backboardRect()};
    const auto rects = geometry->grabRects();
    return {rects.begin(), rects.end()};
}

void HoopScene::addHoopBody(std::shared_ptr<platform::PhysicsBody> body, Point local) {
    body->setDynamic(false);
    auto node = platform::Node::make();
    node->setPosition(placed(hoopOrigin, local));
    node->setPhysicsBody(std::move(body));
    addChild(node);
    hoopBodies.push_back({std::move(node), local});
}

void HoopScene::buildHoopContents() {
    if (!hoopRoot || !geometry) return;
    const HoopGeometry& g = *geometry;
    const double h = g.height;

    hoopRoot->removeAllChildren();
    hoopRoot->addChild(Art::hoopLayers(g, headTexture, standTexture, showStand));
    hoopRoot->addChild(Art::hoopFront(g, rimTexture));

    const double grid = theme.net.grid;
    net = NetNode::make(g, 7, 6, theme.net, grid > 0 ? h / grid : 0);
    net->setZPosition(31);
    hoopRoot->addChild(net);

    for (const HoopBody& b : hoopBodies) b.node->removeFromParent();
    hoopBodies.clear();

    const auto solid = [](platform::PhysicsBody& body, double restitution, double friction) {
        body.setRestitution(restitution);
        body.setFriction(friction);
        body.setCategoryBitMask(solidCategory);
        body.setCollisionBitMask(ballCategory);
        body.setContactTestBitMask(0);
    };

    // The rim's two ends on the rim line.
    const Point tip = g.rimTip();
    const Point back = g.rimBack();
    for (Point end : {tip, back}) {
        auto body = platform::PhysicsBody::circle(rimRadius(g));
        solid(*body, 0.52, 0.3);
        addHoopBody(std::move(body), end);
    }

    const Rect backboard = g.backboardRect();
    for (const Rect& r : solidRects()) {
        auto body = platform::PhysicsBody::rectangle({r.width(), r.height()});
        solid(*body, r == backboard ? 0.58 : 0.35, 0.4);
        addHoopBody(std::move(body), r.center());
    }

    // The net's sides slant inwards from the rim's ends to its narrower bottom corners.
    for (auto [end, corner] : {std::pair{tip, g.netBottomTip()}, std::pair{back, g.netBottomBack()}}) {
        auto body = platform::PhysicsBody::edge({0, 0}, {corner.x - end.x, -g.netDropHeight()});
        solid(*body, 0.08, 0.7);
        addHoopBody(std::move(body), end);
    }

    const Rect sensor = g.scoreSensorRect();
    auto sensorBody = platform::PhysicsBody::rectangle({sensor.width(), sensor.height()});
    sensorBody->setCategoryBitMask(sensorCategory);
    sensorBody->setCollisionBitMask(0);
    sensorBody->setContactTestBitMask(ballCategory);
    addHoopBody(std::move(sensorBody), sensor.center());

    for (const HoopBody& hb : hoopBodies) hb.node->setPosition(placed(hoopOrigin, hb.local));

    logHoopRebuilt();
}

void HoopScene::logHoopRebuilt() const {
    if (!context_.environment->get("SWISHY_SNAPSHOT")) return;
    const auto whole = [](double v) { return std::to_string(static_cast<long long>(v)); };  // toward zero
    std::string line = "hoop rebuilt: theme=";
    line += theme.id;
    line += showStand ? " stand=true " : " stand=false ";
    line += "bodies=";
    line += std::to_string(hoopBodies.size());
    line += " solids=";
    bool first = true;
    for (const Rect& r : solidRects()) {
        if (!first) line += " ";
        first = false;
        for (const std::string& part : {std::string("("), whole(r.minX()), std::string(","), whole(r.minY()),
                                        std::string(" "), whole(r.width()), std::string("x"), whole(r.height()),
                                        std::string(")")})
            line += part;
    }
    context_.log->line(line);
}

void HoopScene::flipHoop() {
    if (!hoopRoot || !geometry) return;
    wake();
    hoopFlipped = !hoopFlipped;
    // The box stays where it was put; the hoop mirrors inside it and is kept on the screen.
    geometry = HoopGeometry{.art = theme.art, .height = geometry->height, .origin = {0, 0}, .flipped = hoopFlipped};
    clampHoopOrigin();
    hoopRoot->setPosition(hoopOrigin);
    buildHoopContents();
    saveLayout();
}

void HoopScene::resetBall() {
    if (!ball || !geometry) return;
    wake();
    draggingBall = false;
    if (tether) tether->setHidden(true);
    tetherStretch = 0;
    squash = 0;
    ball->setXScale(1);
    ball->setYScale(1);
    if (platform::PhysicsBody* body = ball->physicsBody()) {
        body->setVelocity({0, 0});
        body->setAngularVelocity(0);
        body->setDynamic(true);
    }
    ball->setZRotation(0);
    ball->setPosition({ballSpawn().x, kSpawnY});
}

void HoopScene::toggleStand() {
    const bool wasShown = showStand;
    wake();
    showStand = !wasShown;
    // No clamp: a hoop lowered without its stand keeps its place until the next drag or flip.
    buildHoopContents();
    saveLayout();
}

void HoopScene::resetScore() {
    score = 0;
    if (onScore) onScore(0);
}

void HoopScene::answerSecondStart(bool liftedAboveWindows) {
    if (!ball || !ball->physicsBody() || !geometry) return;
    const Point p = ball->position();
    const double r = ballRadius;
    const Size s = size();
    if (p.x < r || p.x > s.width - r || p.y < -r || p.y > s.height - r) resetBall();
    wake();
    if (!draggingBall) ball->physicsBody()->setVelocity({0, kHopSpeed});
    const Point at = ball->position();
    const Point noteAt{std::clamp(at.x, std::min(160.0, s.width / 2), std::max(s.width / 2, s.width - 160)),
                       std::min(at.y + kNoteAboveBall, s.height - 60)};
    addChild(Art::note("Swishy is already running", noteAt));
    if (liftedAboveWindows)
        addChild(Art::note("Always on Top is on: turn it off in the menu", noteAt - Vector{0, kNoteLineHeight}));
}

void HoopScene::didSimulatePhysics() {
    if (ball) Art::faceBall(*ball);
}

// ---- Frame update ----------------------------------------------------------------------------

Point HoopScene::tetherTarget() const {
    Point target = cursor;
    if (!ball) return target;
    const Point p = ball->position();
    const double r = ballRadius;

    if (hoopRoot && geometry) {
        const Vector o = hoopRoot->position() - Point{};
        for (const Rect& solid : solidRects()) {
            // The places a ball's centre cannot reach: the solid grown by the ball's radius.
            const Rect g = solid.offsetBy(o).insetBy(-r, -r);
            const bool inside = target.x > g.minX() && target.x < g.maxX() && target.y > g.minY() && target.y < g.maxY();
            if (inside) {
                // Onto the face on the ball's side (the face it is furthest out of, or least in).
                const double gaps[4] = {g.minX() - p.x, p.x - g.maxX(), g.minY() - p.y, p.y - g.maxY()};
                const int face = int(std::max_element(gaps, gaps + 4) - gaps);
                if (face == 0) target.x = g.minX();
                if (face == 1) target.x = g.maxX();
                if (face == 2) target.y = g.minY();
                if (face == 3) target.y = g.maxY();
                continue;
            }
            if (g.contains(p)) continue;
            // A pointer beyond the solid: up to where the straight way from the ball meets it.
            const Vector way = target - p;
            double enter = 0, leave = 1;
            const auto slab = [&](double from, double step, double lo, double hi) {
                if (step == 0) {
                    if (from <= lo || from >= hi) leave = -1;
                    return;
                }
                double a = (lo - from) / step, b = (hi - from) / step;
                if (a > b) std::swap(a, b);
                enter = std::max(enter, a);
                leave = std::min(leave, b);
            };
            slab(p.x, way.dx, g.minX(), g.maxX());
            slab(p.y, way.dy, g.minY(), g.maxY());
            if (enter < leave && enter > 0) target = p + way * enter;
        }

        // The rim's ends: straight out from their centres.
        const HoopGeometry& hg = *geometry;
        const double reach = r + rimRadius(hg);
        for (Point end : {hg.rimTip(), hg.rimBack()}) {
            const Point c = end + o;
            Vector out = target - c;
            if (out.length() >= reach) continue;
            if (out.length() == 0) out = p - c;
            if (out.length() == 0) continue;
            target = c + out * (reach / out.length());
        }
    }

    // A ledge holds up a ball above it, as the floor does.
    for (const Ledge& l : ledges_) {
        if (p.y < l.y || target.x < l.left || target.x > l.right) continue;
        target.y = std::max(target.y, l.y + r);
    }

    // The screen's floor and walls.
    const double w = size().width;
    if (w > 2 * r) target.x = std::clamp(target.x, r, w - r);
    target.y = std::max(target.y, r);
    return target;
}

void HoopScene::update(double t) {
    const double t0 = lastUpdate;
    lastUpdate = t;

    if (!ball || !ball->physicsBody()) return;
    platform::PhysicsBody& body = *ball->physicsBody();

    const Point p = ball->position();
    // A ball whose state went non-finite (an overflowing force) is lost just the same: NaN fails
    // every comparison below, so it is checked for first.
    const Vector v0 = body.velocity();
    const bool finite = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(v0.dx) && std::isfinite(v0.dy) &&
                        std::isfinite(body.angularVelocity());
    if (!finite || p.y < -kLostMargin || p.x < -kLostMargin || p.x > size().width + kLostMargin) {
        resetBall();
        return;
    }

    const double dt = t0 == 0 ? 0 : t - t0;

    if (draggingBall) {
        // One explicit step of a damped spring from the ball to the pointer, on velocity alone.
        const double h = std::min(dt, kLongestTetherStep);
        const Vector d = tetherTarget() - p;
        const double k = tetherSlack > 0 ? kSlackStiffness : stiffness;
        const double c = damping * air.tetherDamping;
        Vector v = body.velocity();
        v.dx += (k * d.dx - c * v.dx) * h;
        body.setVelocity(v);
        v = body.velocity();
        v.dy += (k * d.dy - c * v.dy) * h;
        body.setVelocity(v);
        clampBallSpeed();

        const double length = (cursor - p).length();
        if (tether) {
            platform::Path line;
            line.moveTo(cursor);
            line.lineTo(p);
            tether->path = std::move(line);
            const double s = std::min(1.0, length / fullStretch);
            tether->lineWidth = 5 - 3.2 * s;
            tether->strokeColor = Art::orangeHi.withAlpha(0.25 + 0.5 * s);
            tether->setHidden(length < kTetherHiddenBelow);
        }
        tetherStretch = std::min(1.0, length / fullStretch);
    }

    if (tetherSlack > 0) tetherSlack = std::max(0.0, tetherSlack - dt);
    if (squash > 0) squash = std::max(0.0, squash - dt / kSquashRelaxTime);

    const double growth = draggingBall ? 1 + kStretchGrowth * tetherStretch : 1;
    ball->setXScale((1 + kSquashScale * squash) * growth);
    ball->setYScale((1 - kSquashScale * squash) * growth);

    if (net && hoopRoot && geometry) {
        const HoopGeometry& g = *geometry;
        const Vector r = p - hoopRoot->position();
        const Point tip = g.rimTip();
        const bool near = std::abs(r.dx - tip.x) < 2 * g.width() && std::abs(r.dy - tip.y) < g.height / 2;
        net->simulate(dt, near ? std::optional<Point>(Point{r.dx, r.dy}) : std::nullopt, ballRadius);
    }

    const Vector v = body.velocity();
    const double spin = body.angularVelocity();
    if (draggingBall || draggingHoop || v.length() >= kRestSpeed || std::abs(spin) >= kRestSpin) {
        restedFor = 0;
    } else {
        restedFor += dt;
        if (restedFor > idleDelay) {
            // Only the view: nothing is drawn or simulated until wake().
            if (platform::View* view = this->view()) view->setPaused(true);
        }
    }
}

// ---- Handling --------------------------------------------------------------------------------

bool HoopScene::ballWithinReach(Point p) const {
    return ball && platform::distance(p, ball->position()) <= grabRadius;
}

void HoopScene::mouseDown(Point location) {
    cursor = location;
    // The ball wins where both are within reach.
    if (ballWithinReach(location)) {
        wake();
        draggingBall = true;
        scoringArmed = true;
        return;
    }
    if (canGrabHoop(location)) {
        wake();
        draggingHoop = true;
        hoopGrabOffset = location - hoopRoot->position();
    }
}

void HoopScene::mouseDragged(Point location) {
    cursor = location;
    if (!draggingHoop) return;  // a held ball follows the cursor in the frame update
    // Dragged, the hoop's place is where the user sees it: on this screen.
    hoopPlace = clampedHoopOrigin(cursor - hoopGrabOffset);
    hoopOrigin = hoopPlace;
    if (hoopRoot) hoopRoot->setPosition(hoopOrigin);
    for (const HoopBody& b : hoopBodies) b.node->setPosition(placed(hoopOrigin, b.local));
}

void HoopScene::mouseUp(Point location) {
    cursor = location;
    if (draggingBall) {
        // The fling: the ball keeps the tether's velocity, capped.
        draggingBall = false;
        if (tether) tether->setHidden(true);
        tetherStretch = 0;
        clampBallSpeed();
    }
    finishHoopDrag();
}

void HoopScene::finishHoopDrag() {
    if (!draggingHoop) return;
    draggingHoop = false;
    saveLayout();
}

void HoopScene::rightMouseDown(Point location) {
    cursor = location;
    bounceBall();
}

void HoopScene::otherMouseDown(Point location) {
    cursor = location;
    bounceBall();
}

bool HoopScene::canGrab(Point scenePoint) const {
    if (ballWithinReach(scenePoint)) return true;
    return canGrabHoop(scenePoint);
}

bool HoopScene::canGrabHoop(Point scenePoint) const {
    if (!hoopRoot || !geometry) return false;
    const Vector q = scenePoint - hoopRoot->position();
    const Point local{q.dx, q.dy};
    for (const Rect& r : solidRects()) {
        const Rect grown = r.insetBy(-hoopGrabMargin, -hoopGrabMargin);
        if (grown.contains(local)) return true;
    }
    return false;
}

void HoopScene::bounceBall() {
    const double now = context_.clock->wallSeconds();
    if (!(now - lastBounce > kBounceCooldown)) return;
    if (!ball || !ball->physicsBody()) return;
    // A free ball bounces only under the pointer; a held one wherever the pointer is.
    if (!draggingBall && !ballWithinReach(cursor)) return;

    lastBounce = now;
    wake();
    platform::PhysicsBody& body = *ball->physicsBody();
    const double power = bouncePower * air.bounceScale;
    const Vector v = body.velocity();
    body.setVelocity({kBounceKeep * v.dx, -std::max(power, kBounceKeep * power + std::abs(v.dy))});
    const Vector after = body.velocity();
    body.setAngularVelocity(body.angularVelocity() + (after.dx > 0 ? -kBounceSpin : kBounceSpin));

    // A held ball's tether pulls at a tenth for a moment, so it does not cancel the bounce.
    tetherSlack = slackTime;
    squash = 1;
    scoringArmed = true;
}

void HoopScene::clampBallSpeed() {
    if (!ball || !ball->physicsBody()) return;
    platform::PhysicsBody& body = *ball->physicsBody();
    const Vector v = body.velocity();
    const double s = v.length();
    // An infinite speed has no direction left to keep (infinity times zero is NaN): stop instead.
    if (!std::isfinite(s)) body.setVelocity({0, 0});
    else if (s > maxSpeed) body.setVelocity(v * (maxSpeed / s));
}

// ---- Scoring ---------------------------------------------------------------------------------

void HoopScene::didBegin(const platform::Contact& contact) {
    const auto category = [](const std::shared_ptr<platform::PhysicsBody>& b) {
        return b ? b->categoryBitMask() : 0u;
    };
    if (category(contact.bodyA) != sensorCategory && category(contact.bodyB) != sensorCategory) return;
    if (!scoringArmed || draggingBall) return;
    if (!ball || !ball->physicsBody()) return;
    // Only a ball falling through counts, not one rising, resting or sinking slowly.
    if (!(ball->physicsBody()->velocity().dy < -kScoreMinFallSpeed)) return;

    scoringArmed = false;
    score += 1;
    if (onScore) onScore(score);

    if (hoopRoot && geometry) {
        // Midway between the rim's tip and the backboard, above the rim line, in scene
        // coordinates: the pop stays where it appeared if the hoop moves afterwards.
        const HoopGeometry& g = *geometry;
        const Point root = hoopRoot->position();
        const double x = root.x + (g.rimTip().x + g.rimBack().x) / 2;
        const double y = root.y + g.rimLineY() + kPopAboveRim;
        addChild(Art::scorePop({x, y}));
    }

    std::weak_ptr<platform::Node> self = weak_from_this();
    run(platform::Action::sequence({platform::Action::wait(kRearmDelay), platform::Action::run([self] {
                                        if (auto scene = self.lock()) static_cast<HoopScene&>(*scene).scoringArmed = true;
                                    })}));
}

}  // namespace swishy
