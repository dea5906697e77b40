// The words beside a monitor's output name in the Screen menu, and the model read from an EDID.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "platform/desktop/MonitorHint.h"

namespace {

using platform::edidModelName;
using platform::monitorHint;

TEST(MonitorHintTest, ModelDiagonalAndResolutionWhereKnown) {
    struct Case {
        const char* model;
        int widthMm, heightMm, widthPx, heightPx;
        const char* expected;
    };
    const Case cases[] = {
        {"DELL U2720Q", 597, 336, 3840, 2160, "DELL U2720Q, 27\", 3840\xC3\x97" "2160"},
        {"", 508, 286, 1920, 1080, "23\", 1920\xC3\x97" "1080"},
        {"", 0, 0, 1920, 1080, "1920\xC3\x97" "1080"},          // no size known
        {"", 16, 9, 1920, 1080, "1920\xC3\x97" "1080"},         // an aspect ratio, not a size
        {"Projector", 4000, 2250, 1280, 720, "Projector, 1280\xC3\x97" "720"},
        {"", 0, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(monitorHint(c.model, c.widthMm, c.heightMm, c.widthPx, c.heightPx), c.expected);
    }
}

TEST(MonitorHintTest, TheEdidNameDescriptorWhereverItIs) {
    std::array<unsigned char, 128> edid{};
    // A serial-number descriptor (0xFF) first, then the name (0xFC) in the third slot.
    const unsigned char serial[] = {0, 0, 0, 0xFF, 0, 'A', 'B', 'C', '\n'};
    std::memcpy(&edid[54], serial, sizeof serial);
    const unsigned char name[] = {0, 0, 0, 0xFC, 0, 'D', 'E', 'L', 'L', ' ', 'U', '2', '7', '2', '0', 'Q', '\n', ' '};
    std::memcpy(&edid[90], name, sizeof name);
    EXPECT_EQ(edidModelName(edid.data(), edid.size()), "DELL U2720Q");
    // Thirteen characters fill the field with no line feed; trailing spaces go.
    const unsigned char full[] = {0, 0, 0, 0xFC, 0, 'L', 'G', ' ', 'U', 'L', 'T', 'R', 'A', 'F', 'I', 'N', 'E', ' '};
    std::memcpy(&edid[90], full, sizeof full);
    EXPECT_EQ(edidModelName(edid.data(), edid.size()), "LG ULTRAFINE");
    // Cut short, or without a name descriptor.
    EXPECT_EQ(edidModelName(edid.data(), 100), "");
    edid[93] = 0xFE;
    EXPECT_EQ(edidModelName(edid.data(), edid.size()), "");
    EXPECT_EQ(edidModelName(nullptr, 0), "");
}

}  // namespace
