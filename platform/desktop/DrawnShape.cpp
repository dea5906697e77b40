#include "platform/desktop/DrawnShape.h"

#include <QImage>

#include <algorithm>

namespace platform {

namespace {

using Run = DrawnShape::Run;
using Row = DrawnShape::Row;

// Appends a run, joining it to the last one where they touch.
void append(Row& row, Run run) {
    if (run.end <= run.begin) return;
    if (!row.empty() && row.back().end >= run.begin) {
        row.back().end = std::max(row.back().end, run.end);
        return;
    }
    row.push_back(run);
}

// Rectangles for rows [y0, y1), consecutive rows with equal runs merged into one band.
template <typename RowOf>
void bands(int y0, int y1, RowOf rowOf, std::vector<PixelRect>& out) {
    int bandStart = y0;
    Row band;
    auto close = [&](int y) {
        for (const Run& r : band) out.push_back({r.begin, bandStart, r.end - r.begin, y - bandStart});
    };
    for (int y = y0; y < y1; ++y) {
        Row row = rowOf(y);
        if (row == band) continue;
        close(y);
        band = std::move(row);
        bandStart = y;
    }
    close(y1);
}

}  // namespace

Row subtractRuns(const Row& a, const Row& b) {
    Row out;
    std::size_t j = 0;
    for (Run r : a) {
        while (j < b.size() && b[j].end <= r.begin) ++j;
        for (std::size_t k = j; k < b.size() && b[k].begin < r.end; ++k) {
            if (b[k].begin > r.begin) out.push_back({r.begin, b[k].begin});
            r.begin = std::max(r.begin, b[k].end);
        }
        if (r.begin < r.end) out.push_back(r);
    }
    return out;
}

Row unionRuns(const Row& a, const Row& b) {
    Row out;
    std::size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        const bool takeA = j >= b.size() || (i < a.size() && a[i].begin <= b[j].begin);
        append(out, takeA ? a[i++] : b[j++]);
    }
    return out;
}

void DrawnShape::reset(int width, int height) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    drawn_.assign(std::size_t(height_), Row{});
    shown_.assign(std::size_t(height_), Row{});
    pendingBegin_ = pendingEnd_ = 0;
}

void DrawnShape::read(const QImage& frame, PixelRect area) {
    const int x0 = std::max({area.x, 0}), y0 = std::max(area.y, 0);
    const int x1 = std::min({area.x + area.width, width_, frame.width()});
    const int y1 = std::min({area.y + area.height, height_, frame.height()});
    if (x1 <= x0 || y1 <= y0) return;

    // Alpha is the top byte of a 32-bit ARGB pixel; other formats are converted first.
    const bool argb = frame.format() == QImage::Format_ARGB32_Premultiplied || frame.format() == QImage::Format_ARGB32;
    const bool opaque = !frame.hasAlphaChannel();
    QImage converted;
    if (!argb && !opaque)
        converted = frame.copy(x0, y0, x1 - x0, y1 - y0).convertToFormat(QImage::Format_ARGB32_Premultiplied);

    for (int y = y0; y < y1; ++y) {
        Row fresh;
        if (opaque) {
            fresh.push_back({x0, x1});
        } else {
            const auto* line = argb ? reinterpret_cast<const QRgb*>(frame.constScanLine(y)) + x0
                                    : reinterpret_cast<const QRgb*>(converted.constScanLine(y - y0));
            int x = 0;
            const int n = x1 - x0;
            while (x < n) {
                while (x < n && (line[x] >> 24) == 0) ++x;
                const int begin = x;
                while (x < n && (line[x] >> 24) != 0) ++x;
                if (x > begin) fresh.push_back({x0 + begin, x0 + x});
            }
        }
        // The old runs left of the area, the fresh ones, the old ones right of it.
        Row& row = drawn_[std::size_t(y)];
        Row spliced;
        for (const Run& r : row)
            if (r.begin < x0) append(spliced, {r.begin, std::min(r.end, x0)});
        for (const Run& r : fresh) append(spliced, r);
        for (const Run& r : row)
            if (r.end > x1) append(spliced, {std::max(r.begin, x1), r.end});
        row = std::move(spliced);
    }
    if (pendingBegin_ >= pendingEnd_) {
        pendingBegin_ = y0;
        pendingEnd_ = y1;
    } else {
        pendingBegin_ = std::min(pendingBegin_, y0);
        pendingEnd_ = std::max(pendingEnd_, y1);
    }
}

bool DrawnShape::drawn(int x, int y) const {
    if (y < 0 || y >= height_) return false;
    for (const Run& r : drawn_[std::size_t(y)])
        if (x >= r.begin && x < r.end) return true;
    return false;
}

std::vector<PixelRect> DrawnShape::rects() const {
    std::vector<PixelRect> out;
    bands(0, height_, [this](int y) { return drawn_[std::size_t(y)]; }, out);
    return out;
}

std::vector<PixelRect> DrawnShape::syncRows(bool removals) {
    std::vector<PixelRect> out;
    if (!hasPending()) return out;
    std::vector<Row> diff(std::size_t(pendingEnd_ - pendingBegin_));
    for (int y = pendingBegin_; y < pendingEnd_; ++y) {
        Row& shown = shown_[std::size_t(y)];
        const Row& drawn = drawn_[std::size_t(y)];
        Row& d = diff[std::size_t(y - pendingBegin_)];
        if (removals) {
            d = subtractRuns(shown, drawn);
            if (!d.empty()) shown = subtractRuns(shown, d);
        } else {
            d = subtractRuns(drawn, shown);
            shown = drawn;
        }
    }
    bands(pendingBegin_, pendingEnd_, [&](int y) { return diff[std::size_t(y - pendingBegin_)]; }, out);
    if (!removals) pendingBegin_ = pendingEnd_ = 0;
    return out;
}

std::vector<PixelRect> DrawnShape::takeRemovals() { return syncRows(true); }

std::vector<PixelRect> DrawnShape::takeAdditions() { return syncRows(false); }

}  // namespace platform
