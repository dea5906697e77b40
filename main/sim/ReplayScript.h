// The headless replay mode's script: one command per line, '#' starts a comment, coordinates are
// scene points with y up. Parsing is separate from running so that a malformed script is refused
// before anything runs (and before any setting is written).
#pragma once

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
    int line = 0;          // 1-based line number in the script
    double x = 0, y = 0;   // size W H, or a point
    long long count = 0;   // frames N
    std::string text;      // snapshot file, theme or air id
    Key key = Key::Space;
};

struct ReplayParseError {
    int line = 0;
    std::string message;
};

// Parses a whole script. On the first bad line returns the error instead of commands.
struct ReplayParseResult {
    std::vector<ReplayCommand> commands;
    std::optional<ReplayParseError> error;
};
ReplayParseResult parseReplayScript(std::istream& in);

// True when the command needs the scene to be presented before it runs.
bool needsScene(const ReplayCommand& c);

}  // namespace swishy
