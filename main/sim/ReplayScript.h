// SPDX-License-Identifier: MIT
// The headless replay mode's script: one command per line, '#' starts a comment, coordinates are
// scene points with y up. Parsing is separate from running: a script in a file is checked whole
// before anything runs, and a script that never ends (standard input) is read and run one line at
// a time, holding no more than one line of it.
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
        Window, ClearWindows, BounceOnWindows,
    };
    enum class Key { Space, Alt, Right };

    Kind kind;
    std::int64_t line = 0; // 1-based line number in the script (a script may be endless: stdin)
    double x = 0, y = 0;   // size W H, or a point (within +-maxCoordinate)
    double width = 0, height = 0;  // window X Y W H: its bottom-left corner and size
    long long count = 0;   // frames N
    std::string text;      // snapshot file; theme or air id (the program's own, whatever the script named)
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

// The longest line a script may have, in bytes, without its line end. A longer one is an error
// at that line; the rest of it is never read into memory.
constexpr std::size_t maxReplayLineBytes = 8192;

// Reads commands one line at a time.
class ReplayLineReader {
public:
    explicit ReplayLineReader(std::istream& in) : in_(in) {}
    // The next command; nothing at the end of the script or at the first bad line, after which
    // error() says which line and why and nothing more is read.
    std::optional<ReplayCommand> next();
    const std::optional<ReplayParseError>& error() const { return error_; }

private:
    std::istream& in_;
    std::string buffer_;  // one line's bytes
    std::int64_t line_ = 0;
    std::optional<ReplayParseError> error_;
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
