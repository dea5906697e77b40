#include "main/sim/Replay.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>

#include "main/net/NetNode.h"
#include "main/scene/HoopScene.h"
#include "main/scene/PointerRouter.h"
#include "main/scene/PointerTracker.h"
#include "main/scene/SceneCommands.h"
#include "main/sim/ReplayScript.h"
#include "main/sim/Stage.h"
#include "platform/desktop/Services.h"
#include "platform/physics/PhysicsBody.h"
#include "platform/render/OffscreenRenderer.h"
#include "platform/scene/LabelNode.h"
#include "platform/scene/View.h"

namespace swishy {

namespace {

using platform::Point;

// A number in JSON: shortest form that reads back exactly; non-finite values become null.
std::string num(double v) {
    if (!std::isfinite(v)) return "null";
    if (v == 0) return "0";  // also for -0
    char buf[32];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, p) : "null";
}

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

const char* boolean(bool b) { return b ? "true" : "false"; }

class Replay {
public:
    Replay(std::ostream& out, std::ostream& err, const platform::Services& services)
        : out_(out),
          err_(err),
          stage_(Stage::Config{
              .settings = services.settings, .log = services.log, .environment = services.environment}) {}

    // Runs each command as it is read.
    int run(ReplayLineReader& script) {
        while (const std::optional<ReplayCommand> c = script.next()) {
            if (needsScene(*c)) present();
            if (auto problem = execute(*c)) {
                out_.flush();
                err_ << "swishy: line " << c->line << ": " << *problem << "\n";
                return 2;
            }
            // Output nobody reads any more (a closed pipe) ends an endless script.
            if (!out_) {
                err_ << "swishy: line " << c->line << ": cannot write the output\n";
                return 2;
            }
        }
        out_.flush();
        if (const auto& error = script.error()) {
            err_ << "swishy: line " << error->line << ": " << error->message << "\n";
            return 2;
        }
        return 0;
    }

private:
    void present() {
        if (stage_.isPresented()) return;
        stage_.present().onScore = [this](std::int64_t s) { out_ << "score " << s << "\n"; };
    }

    // One pointer-tracking tick with the current input plus the given momentary buttons.
    void tick(bool secondary, bool space, bool alt) {
        hot_ = !stage_.tick(secondary, space, alt).letsClicksThrough;
    }

    std::optional<std::string> execute(const ReplayCommand& c) {
        using Kind = ReplayCommand::Kind;
        using Gesture = PointerRouter::Gesture;
        using Button = PointerRouter::Button;
        HoopScene* scene = stage_.scene().get();
        switch (c.kind) {
        case Kind::Size:
            stage_.setSize({c.x, c.y});
            return std::nullopt;
        case Kind::Frames:
            for (long long i = 0; i < c.count; ++i) {
                tick(false, false, false);
                stage_.step();
            }
            return std::nullopt;
        case Kind::State:
            printState();
            return std::nullopt;
        case Kind::Snapshot: {
            std::string error;
            if (!renderer_.savePng(*scene, c.text, 1, &error))
                return "snapshot: " + excerpt(error, 300);  // the error names the file, escaped here
            return std::nullopt;
        }
        case Kind::Theme:
            SceneCommands::pickTheme(*scene, c.text);
            return std::nullopt;
        case Kind::Air:
            SceneCommands::pickAir(*scene, c.text);
            return std::nullopt;
        case Kind::Press:
            PointerRouter::deliver(*scene, Gesture::Press, Button::Left, {c.x, c.y});
            return std::nullopt;
        case Kind::Drag:
            PointerRouter::deliver(*scene, Gesture::Drag, Button::Left, {c.x, c.y});
            return std::nullopt;
        case Kind::Release:
            PointerRouter::deliver(*scene, Gesture::Release, Button::Left, {c.x, c.y});
            return std::nullopt;
        case Kind::RightPress:
            PointerRouter::deliver(*scene, Gesture::Press, Button::Right, {c.x, c.y});
            return std::nullopt;
        case Kind::OtherPress:
            PointerRouter::deliver(*scene, Gesture::Press, Button::Other, {c.x, c.y});
            return std::nullopt;
        case Kind::Pointer:
            stage_.pointer = {c.x, c.y};
            return std::nullopt;
        case Kind::Key:
            tick(c.key == ReplayCommand::Key::Right, c.key == ReplayCommand::Key::Space,
                 c.key == ReplayCommand::Key::Alt);
            return std::nullopt;
        case Kind::Flip:
            SceneCommands::flipHoop(*scene);
            return std::nullopt;
        case Kind::Stand:
            SceneCommands::toggleStand(*scene);
            return std::nullopt;
        case Kind::ResetBall:
            SceneCommands::resetBall(*scene);
            return std::nullopt;
        case Kind::ResetScore:
            SceneCommands::resetScore(*scene);
            return std::nullopt;
        case Kind::Window: {
            std::vector<platform::Rect> windows = scene->windows();
            windows.push_back({c.x, c.y, c.width, c.height});
            scene->setWindows(std::move(windows));
            return std::nullopt;
        }
        case Kind::ClearWindows:
            scene->setWindows({});
            return std::nullopt;
        case Kind::BounceOnWindows:
            SceneCommands::toggleBounceOnWindows(*scene);
            return std::nullopt;
        }
        return std::nullopt;
    }

    void printState() {
        const HoopScene& s = *stage_.scene();
        std::string line = "{\"t\":" + num(stage_.time());
        line += ",\"score\":" + std::to_string(s.score);
        line += ",\"paused\":" + std::string(boolean(stage_.view().isPaused()));
        if (s.ball) {
            const platform::PhysicsBody* body = s.ball->physicsBody();
            const platform::Vector v = body ? body->velocity() : platform::Vector{};
            line += ",\"ball\":{\"x\":" + num(s.ball->position().x) + ",\"y\":" + num(s.ball->position().y) +
                    ",\"vx\":" + num(v.dx) + ",\"vy\":" + num(v.dy) +
                    ",\"spin\":" + num(body ? body->angularVelocity() : 0) + ",\"sx\":" + num(s.ball->xScale()) +
                    ",\"sy\":" + num(s.ball->yScale()) + "}";
        } else {
            line += ",\"ball\":null";
        }
        line += ",\"hoop\":{\"x\":" + num(s.hoopOrigin.x) + ",\"y\":" + num(s.hoopOrigin.y) +
                ",\"flipped\":" + boolean(s.hoopFlipped) + ",\"stand\":" + boolean(s.showStand) +
                ",\"h\":" + num(s.geometry ? s.geometry->height : 0) + "}";
        line += ",\"theme\":" + jsonString(s.theme.id);
        line += ",\"air\":" + jsonString(s.air.id);
        line += ",\"drag\":\"" + std::string(s.draggingBall ? "ball" : s.draggingHoop ? "hoop" : "none") + "\"";
        line += ",\"armed\":" + std::string(boolean(s.scoringArmed));
        line += ",\"restedFor\":" + num(s.restedFor);
        line += ",\"hot\":" + std::string(boolean(hot_));
        int pops = 0;
        for (const auto& child : s.children())
            if (dynamic_cast<const platform::LabelNode*>(child.get())) ++pops;
        line += ",\"pops\":" + std::to_string(pops);
        // Only with Bounce on Windows on: the lines of a run without it stay as they were.
        if (s.bounceOnWindows) {
            line += ",\"ledges\":[";
            bool first = true;
            for (const Ledge& l : s.ledges()) {
                line += first ? "[" : ",[";
                line += num(l.left) + "," + num(l.right) + "," + num(l.y) + "]";
                first = false;
            }
            line += "]";
        }
        line += ",\"net\":[";
        if (s.net) {
            bool first = true;
            for (const Point& p : s.net->pos) {
                line += first ? "[" : ",[";
                line += num(p.x) + "," + num(p.y) + "]";
                first = false;
            }
        }
        line += "]}";
        out_ << line << "\n";
    }

    std::ostream& out_;
    std::ostream& err_;
    Stage stage_;
    bool hot_ = false;
    platform::OffscreenRenderer renderer_;
};

}  // namespace

int runReplay(std::istream& in, std::ostream& out, std::ostream& err) {
    // The installed settings store (the real program's file), log and environment; the stage's
    // virtual clock.
    Replay replay(out, err, platform::services());
    ReplayLineReader script(in);
    return replay.run(script);
}

int runReplayFile(const std::string& file, std::ostream& out, std::ostream& err) {
    if (file == "-") return runReplay(std::cin, out, err);
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        err << "swishy: cannot read replay script '" << file << "'\n";
        return 2;
    }
    // A file that can be read twice is checked whole first, so that a malformed one runs nothing
    // and writes no setting; a pipe or a device is run as it comes, like standard input.
    std::error_code ec;
    if (std::filesystem::is_regular_file(file, ec)) {
        ReplayLineReader check(in);
        while (check.next()) {
        }
        if (const auto& error = check.error()) {
            err << "swishy: line " << error->line << ": " << error->message << "\n";
            return 2;
        }
        in.clear();
        in.seekg(0);
        if (!in) {
            err << "swishy: cannot read replay script '" << file << "' again\n";
            return 2;
        }
    }
    return runReplay(in, out, err);
}

}  // namespace swishy
