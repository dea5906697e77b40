#include "main/sim/ReplayScript.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "main/model/AirMode.h"
#include "main/model/Theme.h"

namespace swishy {

namespace {

using Kind = ReplayCommand::Kind;

// The largest frame count one command may ask for: a simulated day at 60 frames per second.
constexpr long long kMaxFrames = 60LL * 60 * 60 * 24;
// Scene sizes beyond this are refused: the view would not fit any screen and the snapshot
// would need gigabytes.
constexpr double kMaxSide = 16384;

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream s(line);
    std::string w;
    while (s >> w) out.push_back(w);
    return out;
}

bool parseNumber(const std::string& s, double& out) {
    const char* b = s.data();
    const char* e = b + s.size();
    auto [p, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && p == e && std::isfinite(out);
}

bool parseCount(const std::string& s, long long& out) {
    const char* b = s.data();
    const char* e = b + s.size();
    auto [p, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && p == e && out >= 0;
}

}  // namespace

std::string excerpt(const std::string& text, std::size_t limit) {
    std::string out;
    const std::size_t n = std::min(text.size(), limit);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    if (text.size() > limit) out += "...";
    return out;
}

bool needsScene(const ReplayCommand& c) { return c.kind != Kind::Size; }

namespace {

// One line of the script (its line end and comment included or not): a command, nothing for a
// blank or comment line, or the error.
std::optional<std::string> parseLine(std::string raw, std::int64_t lineNo, std::optional<ReplayCommand>& out) {
    out.reset();
    if (auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
    const auto w = words(raw);
    if (w.empty()) return std::nullopt;
    const std::string& cmd = w[0];
    ReplayCommand c{};
    c.line = lineNo;

    auto expectArgs = [&](std::size_t n, const char* usage) -> std::optional<std::string> {
        if (w.size() - 1 == n) return std::nullopt;
        std::string message = "'";  // appended piecewise: GCC 12 misreads "'" + string as overlapping
        message += excerpt(cmd);
        message += "' takes ";
        message += usage;
        return message;
    };
    auto point = [&](Kind kind) -> std::optional<std::string> {
        if (auto e = expectArgs(2, "two numbers: X Y")) return e;
        if (!parseNumber(w[1], c.x) || !parseNumber(w[2], c.y) || std::abs(c.x) > maxReplayCoordinate ||
            std::abs(c.y) > maxReplayCoordinate)
            return "'" + cmd + "' needs two numbers between -1000000 and 1000000, got '" + excerpt(w[1]) + " " +
                   excerpt(w[2]) + "'";
        c.kind = kind;
        return std::nullopt;
    };
    auto bare = [&](Kind kind) -> std::optional<std::string> {
        if (auto e = expectArgs(0, "no arguments")) return e;
        c.kind = kind;
        return std::nullopt;
    };
    // The rest of the line as one name: "theme Game Boy".
    auto rest = [&]() {
        std::string text;
        for (std::size_t i = 1; i < w.size(); ++i) text += (i > 1 ? " " : "") + w[i];
        return text;
    };

    std::optional<std::string> error;
    if (cmd == "size") {
        error = expectArgs(2, "two numbers: W H");
        if (!error) {
            if (!parseNumber(w[1], c.x) || !parseNumber(w[2], c.y) || c.x <= 0 || c.y <= 0 || c.x > kMaxSide ||
                c.y > kMaxSide)
                error = "'size' needs a width and a height between 0 and 16384, got '" + excerpt(w[1]) + " " +
                        excerpt(w[2]) + "'";
            c.kind = Kind::Size;
        }
    } else if (cmd == "frames") {
        error = expectArgs(1, "one whole number: N");
        if (!error) {
            if (!parseCount(w[1], c.count) || c.count > kMaxFrames)
                error = "'frames' needs a whole number from 0 to 5184000, got '" + excerpt(w[1]) + "'";
            c.kind = Kind::Frames;
        }
    } else if (cmd == "state") {
        error = bare(Kind::State);
    } else if (cmd == "snapshot") {
        error = expectArgs(1, "a file name ending in .png");
        if (!error) {
            c.text = w[1];
            const std::string suffix = ".png";
            if (c.text.size() <= suffix.size() || c.text.compare(c.text.size() - 4, 4, suffix) != 0)
                error = "'snapshot' needs a file name ending in .png, got '" + excerpt(c.text) + "'";
            c.kind = Kind::Snapshot;
        }
    } else if (cmd == "theme") {
        // An id or a menu title in any case; an unknown one is refused, never taken as the
        // default (the run would save that over the user's choice).
        c.kind = Kind::Theme;
        const std::string name = rest();
        if (const Theme* theme = Theme::find(name)) {
            c.text = theme->id;
        } else {
            std::string choices;
            for (const Theme& t : Theme::all()) choices += (choices.empty() ? "" : ", ") + t.id + " (" + t.name + ")";
            error = (name.empty() ? std::string("'theme' takes a theme") : "unknown theme '" + excerpt(name) + "'") +
                    "; the themes are " + choices;
        }
    } else if (cmd == "air") {
        c.kind = Kind::Air;
        const std::string name = rest();
        if (const AirMode* mode = AirMode::find(name)) {
            c.text = mode->id;
        } else {
            std::string choices;
            for (const AirMode& m : AirMode::all()) choices += (choices.empty() ? "" : ", ") + m.id + " (" + m.name + ")";
            error = (name.empty() ? std::string("'air' takes an air resistance")
                                  : "unknown air resistance '" + excerpt(name) + "'") +
                    "; the modes are " + choices;
        }
    } else if (cmd == "press") {
        error = point(Kind::Press);
    } else if (cmd == "drag") {
        error = point(Kind::Drag);
    } else if (cmd == "release") {
        error = point(Kind::Release);
    } else if (cmd == "rpress") {
        error = point(Kind::RightPress);
    } else if (cmd == "opress") {
        error = point(Kind::OtherPress);
    } else if (cmd == "pointer") {
        error = point(Kind::Pointer);
    } else if (cmd == "key") {
        error = expectArgs(1, "one of space, alt, right");
        if (!error) {
            c.kind = Kind::Key;
            if (w[1] == "space") c.key = ReplayCommand::Key::Space;
            else if (w[1] == "alt") c.key = ReplayCommand::Key::Alt;
            else if (w[1] == "right") c.key = ReplayCommand::Key::Right;
            else error = "'key' takes space, alt or right, got '" + excerpt(w[1]) + "'";
        }
    } else if (cmd == "flip") {
        error = bare(Kind::Flip);
    } else if (cmd == "stand") {
        error = bare(Kind::Stand);
    } else if (cmd == "reset-ball") {
        error = bare(Kind::ResetBall);
    } else if (cmd == "reset-score") {
        error = bare(Kind::ResetScore);
    } else if (cmd == "window") {
        // One of the user's windows, above those placed before it: bottom-left corner and size.
        error = expectArgs(4, "four numbers: X Y W H");
        if (!error) {
            c.kind = Kind::Window;
            const bool numbers = parseNumber(w[1], c.x) && parseNumber(w[2], c.y) && parseNumber(w[3], c.width) &&
                                 parseNumber(w[4], c.height);
            if (!numbers || std::abs(c.x) > maxReplayCoordinate || std::abs(c.y) > maxReplayCoordinate ||
                c.width <= 0 || c.height <= 0 || c.width > maxReplayCoordinate || c.height > maxReplayCoordinate)
                error = "'window' needs X Y between -1000000 and 1000000 and W H above 0 up to 1000000, got '" +
                        excerpt(w[1]) + " " + excerpt(w[2]) + " " + excerpt(w[3]) + " " + excerpt(w[4]) + "'";
        }
    } else if (cmd == "windows") {
        error = expectArgs(1, "clear");
        if (!error) {
            c.kind = Kind::ClearWindows;
            if (w[1] != "clear") error = "'windows' takes clear, got '" + excerpt(w[1]) + "'";
        }
    } else if (cmd == "bounce-on-windows") {
        error = bare(Kind::BounceOnWindows);
    } else {
        error = "unknown command '" + excerpt(cmd) + "'";
    }
    if (!error) out = std::move(c);
    return error;
}

}  // namespace

std::optional<ReplayCommand> ReplayLineReader::next() {
    // One line at most maxReplayLineBytes long, its line end, and one byte to tell a longer line.
    if (buffer_.empty()) buffer_.resize(maxReplayLineBytes + 2);
    std::string& buffer = buffer_;
    while (!error_) {
        if (!in_.good()) {
            if (in_.bad()) error_ = ReplayParseError{line_ + 1, "the script could not be read"};
            return std::nullopt;
        }
        in_.getline(buffer.data(), std::streamsize(buffer.size()));
        const std::streamsize got = in_.gcount();
        if (in_.bad()) {
            error_ = ReplayParseError{line_ + 1, "the script could not be read"};
            return std::nullopt;
        }
        if (got == 0 && in_.eof()) return std::nullopt;  // the end, right after a line end
        ++line_;
        if (in_.fail() && !in_.eof()) {
            // Filled the buffer without meeting a line end.
            error_ = ReplayParseError{line_, "longer than " + std::to_string(maxReplayLineBytes) + " bytes"};
            return std::nullopt;
        }
        // The line end was taken (and counted) unless the text ended without one.
        const std::size_t length = std::size_t(got) - (in_.eof() ? 0 : 1);
        std::optional<ReplayCommand> command;
        if (auto problem = parseLine(std::string(buffer.data(), length), line_, command)) {
            error_ = ReplayParseError{line_, std::move(*problem)};
            return std::nullopt;
        }
        if (command) return command;
    }
    return std::nullopt;
}

ReplayParseResult parseReplayScript(std::istream& in) {
    ReplayParseResult result;
    ReplayLineReader reader(in);
    while (std::optional<ReplayCommand> c = reader.next()) result.commands.push_back(std::move(*c));
    if (reader.error()) {
        result.commands.clear();
        result.error = reader.error();
    }
    return result;
}

}  // namespace swishy
