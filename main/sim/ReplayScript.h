// The headless replay mode's script: one command per line, '#' starts a comment, coordinates are
// scene points with y up. Parsing is separate from running so that a malformed script is refused
// before anything runs (and before any setting is written).
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace swishy {

struct ReplayCommand {
    enum class Kind {
        Size, Frames, State, Snapshot, Theme, Air,
        Press, Drag, Release, RightPress, OtherPress, Pointer, Key,
        Flip, Stand, ResetBall, ResetScore,
    };
    enum class Key { Space, Alt, Right };

    Kind kind;
    std::int64_t line = 0; // 1-based line number in the script (a script may be endless: stdin)
    double x = 0, y = 0;   // size W H, or a point (within +-maxCoordinate)
    long long count = 0;   // frames N
    std::string text;      // snapshot file, theme or air id
    Key key = Key::Space;
};

// Points further out than this from the origin are refused: no scene is that large, and the
// tether's spring force on a pointer near the limits of a double would overflow.
constexpr double maxReplayCoordinate = 1e6;

struct ReplayParseError {
    std::int64_t line = 0;
    std::string message;  // quotes the script only in short, escaped excerpts
};

// A piece of script text as an error message quotes it: control and non-ASCII bytes written as
// \xNN, cut to `limit` bytes of the original with "..." after.
std::string excerpt(const std::string& text, std::size_t limit = 40);

// Parses a whole script. On the first bad line returns the error instead of commands.
struct ReplayParseResult {
    std::vector<ReplayCommand> commands;
    std::optional<ReplayParseError> error;
};
ReplayParseResult parseReplayScript(std::istream& in);

// True when the command needs the scene to be presented before it runs.
bool needsScene(const ReplayCommand& c);

}  // namespace swishy
