// SPDX-License-Identifier: MIT
// Which windows of a sway tree hold the ball, in which order: the visible workspace of each output,
// tiled windows first and floating ones above them, never splits, the scratchpad or our own
// windows. The watch on a real sway is the Wayland e2e suite's.
#include "platform/desktop/wayland/SwayWindowWatch.h"

#include <gtest/gtest.h>

namespace {

using platform::PixelRect;
using platform::wayland::SwayWindowWatch;

// A trimmed GET_TREE reply as sway 1.7 writes it: two outputs, the first showing workspace 1
// (a split of two tiled windows, and three floating windows: one with a title bar above its rect,
// one of ours), workspace 2 hidden.
const char* const kTree = R"({
  "type": "root", "nodes": [
    {"type": "output", "name": "__i3", "nodes": [
      {"type": "workspace", "name": "__i3_scratch", "nodes": [],
       "floating_nodes": [{"type": "floating_con", "pid": 50, "rect": {"x": 1, "y": 1, "width": 9, "height": 9}, "nodes": [], "floating_nodes": []}]}]},
    {"type": "output", "name": "HEADLESS-1", "current_workspace": "1", "nodes": [
      {"type": "workspace", "name": "1", "nodes": [
        {"type": "con", "rect": {"x": 0, "y": 0, "width": 1920, "height": 1080}, "nodes": [
          {"type": "con", "pid": 10, "visible": true, "rect": {"x": 0, "y": 0, "width": 960, "height": 1080}, "nodes": [], "floating_nodes": []},
          {"type": "con", "pid": 11, "visible": true, "rect": {"x": 960, "y": 0, "width": 960, "height": 1080}, "nodes": [], "floating_nodes": []}],
         "floating_nodes": []}],
       "floating_nodes": [
        {"type": "floating_con", "pid": 12, "visible": true, "rect": {"x": 700, "y": 505, "width": 500, "height": 305},
         "deco_rect": {"x": 700, "y": 480, "width": 500, "height": 25}, "nodes": [], "floating_nodes": []},
        {"type": "floating_con", "pid": 999, "visible": true, "rect": {"x": 100, "y": 100, "width": 300, "height": 200}, "nodes": [], "floating_nodes": []},
        {"type": "floating_con", "pid": 13, "visible": true, "rect": {"x": 800, "y": 300, "width": 200, "height": 200}, "nodes": [], "floating_nodes": []}]},
      {"type": "workspace", "name": "2", "nodes": [
        {"type": "con", "pid": 14, "visible": false, "rect": {"x": 0, "y": 0, "width": 1920, "height": 1080}, "nodes": [], "floating_nodes": []}],
       "floating_nodes": []}]},
    {"type": "output", "name": "HEADLESS-2", "current_workspace": "3", "nodes": [
      {"type": "workspace", "name": "3", "nodes": [
        {"type": "con", "pid": 15, "visible": true, "rect": {"x": 1920, "y": 0, "width": 1920, "height": 1080}, "nodes": [], "floating_nodes": []}],
       "floating_nodes": []}]}]})";

TEST(SwayWindowWatch, VisibleWorkspacesWindowsTiledFirstThenFloatingLeavingOutOurOwn) {
    // Every output's tiled windows, then the floating ones in their stacking order: outputs do not
    // overlap, so only the order within one matters.
    const std::vector<PixelRect> expected = {
        {0, 0, 960, 1080}, {960, 0, 960, 1080}, {1920, 0, 1920, 1080}, {700, 480, 500, 330}, {800, 300, 200, 200},
    };
    EXPECT_EQ(SwayWindowWatch::windowsOfTree(kTree, 999), expected);
}

TEST(SwayWindowWatch, NoTreeNoWindows) {
    EXPECT_TRUE(SwayWindowWatch::windowsOfTree("", 1).empty());
    EXPECT_TRUE(SwayWindowWatch::windowsOfTree("{\"nodes\": 3}", 1).empty());
}

}  // namespace
