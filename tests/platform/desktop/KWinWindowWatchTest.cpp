// SPDX-License-Identifier: MIT
// What the KWin script's report says: frames bottom to top, nothing from a report that is not one.
// The script itself, in a real KWin, is the Wayland e2e suite's.
#include "platform/desktop/wayland/KWinWindowWatch.h"

#include <gtest/gtest.h>

namespace {

using platform::PixelRect;
using platform::wayland::KWinWindowWatch;

TEST(KWinWindowWatch, ReadsTheScriptsReportInItsOrderAndSkipsWhatIsNoFrame) {
    const std::vector<PixelRect> expected = {{0, 0, 1920, 1080}, {760, 520, 400, 300}, {-20, 900, 300, 200}};
    EXPECT_EQ(KWinWindowWatch::windowsOfReport("[[0,0,1920,1080],[760,520,400,300],[5,5,0,10],[1,2,3],"
                                               "\"x\",[-20,900,300,200]]"),
              expected);
    for (const char* nothing : {"", "[]", "{}", "not json", "[[1,2,3,4"})
        EXPECT_TRUE(KWinWindowWatch::windowsOfReport(nothing).empty()) << nothing;
}

}  // namespace
