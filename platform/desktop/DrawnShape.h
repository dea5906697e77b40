// SPDX-License-Identifier: MIT
// The pixels of the overlay that its frames have drawn (alpha above zero), kept as runs per row,
// beside what the X server was last told of them. Without a compositing manager the overlay's
// clear pixels would show black, so the window's bounding shape is cut down to exactly these
// pixels; this class works out what to cut and what to add after each painted area, without
// touching X11 (tested headless).
//
// A change reaches the server as removals (pixels the new frame no longer draws) and additions
// (pixels it newly draws), both sent before the frame itself: a removed pixel must be hidden
// before the frame puts it clear, which would show black, and an added one is then filled by
// the frame (pixels outside a window's shape hold nothing, so uncovering them shows no old
// content of the window). Rows are y-down device pixels of the window.
#pragma once

#include <vector>

#include "platform/core/PixelRect.h"

class QImage;

namespace platform {

class DrawnShape {
public:
    // A half-open run of pixels [begin, end) within one row.
    struct Run {
        int begin = 0;
        int end = 0;
        bool operator==(const Run&) const = default;
    };
    using Row = std::vector<Run>;

    // A window of `width` × `height` device pixels with nothing drawn, and nothing shown: the
    // caller sets the server's shape to empty at the same time.
    void reset(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }

    // Reads `area` of `frame` (an image of the window's size, device pixels) again: its pixels
    // with alpha above zero are drawn, the others not. The rest of the window keeps what it had.
    void read(const QImage& frame, PixelRect area);

    bool drawn(int x, int y) const;
    const Row& row(int y) const { return drawn_[std::size_t(y)]; }
    // The drawn pixels as rectangles, rows with the same runs merged into one.
    std::vector<PixelRect> rects() const;

    // Pixels the server shows that are no longer drawn; from now on they count as hidden.
    std::vector<PixelRect> takeRemovals();
    // Drawn pixels the server does not show yet; from now on they count as shown.
    std::vector<PixelRect> takeAdditions();
    // Whether rows may differ between what is drawn and what is shown.
    bool hasPending() const { return pendingBegin_ < pendingEnd_; }

private:
    std::vector<PixelRect> syncRows(bool removals);

    int width_ = 0;
    int height_ = 0;
    std::vector<Row> drawn_;  // per row: what the frames drew
    std::vector<Row> shown_;  // per row: what the server was told
    int pendingBegin_ = 0;    // rows [pendingBegin_, pendingEnd_) may differ between the two
    int pendingEnd_ = 0;
};

// Row runs a − b, and a ∪ b (each sorted, disjoint and apart).
DrawnShape::Row subtractRuns(const DrawnShape::Row& a, const DrawnShape::Row& b);
DrawnShape::Row unionRuns(const DrawnShape::Row& a, const DrawnShape::Row& b);

}  // namespace platform
