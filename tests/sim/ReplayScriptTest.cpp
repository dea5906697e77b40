#include "main/sim/ReplayScript.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <sstream>

using swishy::ReplayCommand;
using swishy::parseReplayScript;
using Kind = ReplayCommand::Kind;

namespace {
swishy::ReplayParseResult parse(const std::string& text) {
    std::istringstream in(text);
    return parseReplayScript(in);
}
}  // namespace

TEST(ReplayScript, ParsesEveryCommandWithCommentsAndBlankLines) {
    const auto r = parse(
        "# a comment\n"
        "size 1000 600\n"
        "\n"
        "frames 3   # trailing comment\n"
        "state\nsnapshot out.png\ntheme gameboy\nair high\n"
        "press 1 2\ndrag -3.5 4e1\nrelease 5 6\nrpress 7 8\nopress 9 10\npointer 11 12\n"
        "key space\nkey alt\nkey right\nflip\nstand\nreset-ball\nreset-score\n"
        "window 100 -20.5 300 400\nwindows clear\nbounce-on-windows\n");
    ASSERT_FALSE(r.error) << r.error->message;
    const Kind kinds[] = {Kind::Size,     Kind::Frames,    Kind::State,      Kind::Snapshot, Kind::Theme,
                          Kind::Air,      Kind::Press,     Kind::Drag,       Kind::Release,  Kind::RightPress,
                          Kind::OtherPress, Kind::Pointer, Kind::Key,        Kind::Key,      Kind::Key,
                          Kind::Flip,     Kind::Stand,     Kind::ResetBall,  Kind::ResetScore,
                          Kind::Window,   Kind::ClearWindows, Kind::BounceOnWindows};
    ASSERT_EQ(r.commands.size(), std::size(kinds));
    for (std::size_t i = 0; i < std::size(kinds); ++i) EXPECT_EQ(r.commands[i].kind, kinds[i]) << i;
    EXPECT_EQ(r.commands[0].line, 2);
    EXPECT_EQ(r.commands[1].count, 3);
    EXPECT_EQ(r.commands[1].line, 4);
    EXPECT_EQ(r.commands[3].text, "out.png");
    EXPECT_DOUBLE_EQ(r.commands[7].x, -3.5);
    EXPECT_DOUBLE_EQ(r.commands[7].y, 40);
    EXPECT_EQ(r.commands[13].key, ReplayCommand::Key::Alt);
    const ReplayCommand& window = r.commands[19];
    EXPECT_EQ((std::array{window.x, window.y, window.width, window.height}), (std::array{100.0, -20.5, 300.0, 400.0}));
}

TEST(ReplayScript, RefusesBadLinesWithTheirLineNumber) {
    struct Case {
        const char* script;
        int line;
        const char* mentions;
    };
    const Case cases[] = {
        {"frames x\n", 1, "frames"},
        {"state\nframes -1\n", 2, "frames"},
        {"frames 1.5\n", 1, "frames"},
        {"frames\n", 1, "frames"},
        {"jump 1 2\n", 1, "unknown command 'jump'"},
        {"press 1\n", 1, "press"},
        {"press 1 2 3\n", 1, "press"},
        {"press 1 nan\n", 1, "press"},
        {"drag inf 0\n", 1, "drag"},
        {"size 0 600\n", 1, "size"},
        {"size 100000 600\n", 1, "size"},
        {"key shift\n", 1, "key"},
        {"snapshot out.jpg\n", 1, "snapshot"},
        {"theme\n", 1, "theme"},
        {"state extra\n", 1, "state"},
        {"\n\n# x\nflip now\n", 4, "flip"},
        {"window 1 2 3\n", 1, "window"},
        {"window 1 2 0 5\n", 1, "window"},
        {"window 1 2 5 -5\n", 1, "window"},
        {"window 1 2 5 nan\n", 1, "window"},
        {"window 2e6 0 5 5\n", 1, "window"},
        {"windows\n", 1, "windows"},
        {"windows all\n", 1, "windows"},
        {"bounce-on-windows on\n", 1, "bounce-on-windows"},
    };
    for (const auto& c : cases) {
        const auto r = parse(c.script);
        ASSERT_TRUE(r.error) << c.script;
        EXPECT_EQ(r.error->line, c.line) << c.script;
        EXPECT_NE(r.error->message.find(c.mentions), std::string::npos) << r.error->message;
        EXPECT_TRUE(r.commands.empty());
    }
}

TEST(ReplayScript, ErrorsQuoteAShortEscapedExcerpt) {
    const std::string huge(10'000'000, 'x');
    const std::string cases[] = {
        "\x1b[2J\x1b]0;title\x07" + huge,
        "frames " + huge,
        "press 1 \x1b[31m" + huge,
        "snapshot \x9b" + huge + ".jpg",
        "key \xff\xfe",
    };
    for (const std::string& line : cases) {
        const auto r = parse("state\n" + line + "\n");
        ASSERT_TRUE(r.error) << line.substr(0, 20);
        EXPECT_EQ(r.error->line, 2);
        EXPECT_LT(r.error->message.size(), 200u) << r.error->message.substr(0, 200);
        for (const unsigned char c : r.error->message) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << int(c);
    }
    EXPECT_EQ(swishy::excerpt("a\x1b\\b\xc3\xa9", 40), "a\\x1b\\x5cb\\xc3\\xa9");
    EXPECT_EQ(swishy::excerpt(std::string(50, 'y'), 40), std::string(40, 'y') + "...");
}

TEST(ReplayScript, RefusesPointsFarOutsideAnyScene) {
    for (const char* script : {"drag 1e308 0\n", "press 0 -1e300\n", "pointer 1000001 5\n"}) {
        const auto r = parse(script);
        ASSERT_TRUE(r.error) << script;
        EXPECT_EQ(r.error->line, 1);
    }
    const auto r = parse("drag 1000000 -1000000\n");
    ASSERT_FALSE(r.error) << r.error->message;
}

// A script read from standard input may be endless, so its line numbers must not wrap where an
// int would (after 2^31 lines, which takes far too long to feed through the parser in a test).
TEST(ReplayScript, LineNumbersHoldMoreLinesThanAnIntCounts) {
    static_assert(std::numeric_limits<decltype(ReplayCommand::line)>::max() >= std::int64_t(1) << 53);
    static_assert(std::numeric_limits<decltype(swishy::ReplayParseError::line)>::max() >= std::int64_t(1) << 53);
    EXPECT_EQ(parse("\n\nbogus\n").error->line, 3);
}
