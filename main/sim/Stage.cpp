#include "main/sim/Stage.h"

#include <optional>
#include <string>

namespace swishy {

namespace {

class SilentLog : public platform::SystemLog {
public:
    void line(const std::string&) override {}
};

class EmptyEnvironment : public platform::Environment {
public:
    std::optional<std::string> get(const std::string&) const override { return std::nullopt; }
};

SilentLog silentLog;
const EmptyEnvironment emptyEnvironment;

}  // namespace

Stage::Stage(Config config) : size_(config.size), wallEpoch_(config.wallEpoch) {
    context_.settings = config.settings ? config.settings : &ownSettings_;
    context_.clock = &clock_;
    context_.log = config.log ? config.log : &silentLog;
    context_.environment = config.environment ? config.environment : &emptyEnvironment;
    syncClock();
}

Stage::~Stage() {
    // The view presents the scene: it lets go of it first.
    view_.presentScene(nullptr);
    scene_.reset();
}

HoopScene& Stage::present() {
    if (!scene_) {
        scene_ = std::make_shared<HoopScene>(size_, context_);
        view_.presentScene(scene_);
    }
    return *scene_;
}

void Stage::setSize(platform::Size size) {
    size_ = size;
    if (scene_) scene_->setSize(size);
}

bool Stage::step() {
    const bool ran = driver_.step();
    syncClock();
    return ran;
}

TickResult Stage::tick(bool secondary, bool space, bool alt) {
    syncClock();
    platform::InputRecord record;
    record.pointer = pointer;
    record.pointerInWindow = platform::Rect{{0, 0}, present().size()}.contains(pointer);
    record.secondary = secondary;
    record.space = space;
    record.alt = alt;
    return tracker.tick(*scene_, record);
}

void Stage::advanceWall(double seconds) {
    wallOffset_ += seconds;
    syncClock();
}

void Stage::syncClock() {
    clock_.monotonic = driver_.time();
    clock_.wall = wallEpoch_ + wallOffset_ + driver_.time();
}

}  // namespace swishy
