// SPDX-License-Identifier: MIT
// Writes the "sor" pixel-art texture set: hoop-sor.png, stand-sor.png, rim-sor.png and
// ball-sor.png. Deterministic: the same program always writes the same pixels.
//
// The three hoop images cover the whole art box of the built-in proportions (64 x 146 pixels
// for a width of 0.435 of the height) and lie exactly over one another when drawn: the stand
// (pole, base, support arms) under the head (backboard with frame and target square, the rim's
// mount and the far half of the rim ring), and the rim image (the near half of the ring) in
// front of the ball. Each part is drawn from the proportions of the built-in HoopArt, so the
// picture matches the physics.
//
// Four of the five themes recolour by luminance, one of them in four flat bands (indices 0-63,
// 64-127, 128-191, 192-255), so every part uses one shade per band: outline, shadow, body and
// highlight. The shades of each part below are chosen well inside their bands.
//
// Usage: swishy_texgen <output directory>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QString>

#include <cmath>
#include <cstdio>
#include <functional>

#include "main/model/Theme.h"

namespace {

using swishy::HoopArt;

// ---------------------------------------------------------------------------------------------
// Shades, grouped by part, from the outline (darkest band) through shadow and body to the
// highlights (lightest band).

constexpr QRgb kClear = 0x00000000;
QRgb rgb(int r, int g, int b) { return qRgba(r, g, b, 255); }

struct Shades {
    QRgb outline, dark, body, light, shine;
};

const Shades steel{rgb(30, 34, 44), rgb(82, 90, 104), rgb(148, 156, 170), rgb(204, 210, 220), rgb(238, 242, 246)};
const Shades rimOrange{rgb(70, 24, 14), rgb(176, 60, 22), rgb(246, 124, 44), rgb(255, 192, 112), rgb(255, 226, 180)};
const Shades leather{rgb(58, 24, 12), rgb(172, 66, 22), rgb(236, 126, 44), rgb(250, 170, 92), rgb(255, 218, 164)};
const QRgb ballSeam = rgb(64, 28, 14);
// Backboard: dark outline, red frame and target square, white face with cool shading.
const QRgb boardOutline = rgb(34, 38, 50);
const QRgb boardRed = rgb(212, 58, 44);
const QRgb boardFace = rgb(246, 248, 252);
const QRgb boardShade = rgb(206, 214, 226);
const QRgb boardSide = rgb(150, 160, 178);

// ---------------------------------------------------------------------------------------------
// A canvas addressed in image rows (top-down), with helpers that never draw off the edge.

class Canvas {
public:
    Canvas(int w, int h) : image_(w, h, QImage::Format_ARGB32) { image_.fill(kClear); }

    int width() const { return image_.width(); }
    int height() const { return image_.height(); }
    void put(int x, int row, QRgb c) {
        if (x >= 0 && row >= 0 && x < width() && row < height()) image_.setPixel(x, row, c);
    }
    QRgb at(int x, int row) const {
        if (x < 0 || row < 0 || x >= width() || row >= height()) return kClear;
        return image_.pixel(x, row);
    }
    bool filled(int x, int row) const { return qAlpha(at(x, row)) != 0; }
    // Columns x0..x1 and rows r0..r1, inclusive.
    void fill(int x0, int r0, int x1, int r1, QRgb c) {
        for (int r = r0; r <= r1; ++r)
            for (int x = x0; x <= x1; ++x) put(x, r, c);
    }
    void hline(int x0, int x1, int row, QRgb c) { fill(x0, row, x1, row, c); }
    void vline(int x, int r0, int r1, QRgb c) { fill(x, r0, x, r1, c); }
    // A one-pixel outline around every filled pixel (4-neighbourhood), in the clear pixels only.
    void outlineAround(QRgb c, const std::function<bool(int, int)>& only = nullptr) {
        QImage copy = image_;
        for (int r = 0; r < height(); ++r)
            for (int x = 0; x < width(); ++x) {
                if (qAlpha(copy.pixel(x, r)) != 0) continue;
                if (only && !only(x, r)) continue;
                const auto on = [&](int xx, int rr) {
                    return xx >= 0 && rr >= 0 && xx < width() && rr < height() && qAlpha(copy.pixel(xx, rr)) != 0;
                };
                if (on(x - 1, r) || on(x + 1, r) || on(x, r - 1) || on(x, r + 1)) image_.setPixel(x, r, c);
            }
    }
    bool save(const QString& path) const { return image_.save(path, "PNG"); }

private:
    QImage image_;
};

// ---------------------------------------------------------------------------------------------
// Where the built-in proportions put each part, in pixels of the 64 x 146 art box. Fractions
// are measured from the bottom; image rows from the top.

struct Layout {
    int w = 64, h = 146;
    double x(double f) const { return f * w; }
    double row(double f) const { return h - f * h; }

    int boardLeft, boardRight, boardTop, boardBottom;  // inclusive pixel bounds
    int poleLeft, poleRight, poleTop;
    int baseLeft, baseRight, baseTop;
    double rimTip, rimBack, rimRow;

    explicit Layout(const HoopArt& a) {
        boardLeft = int(std::floor(x(a.backboardX)));
        boardRight = int(std::floor(x(a.backboardX + a.backboardThickness)));
        boardTop = int(std::round(row(a.backboardTop)));
        boardBottom = int(std::floor(row(a.backboardBottom)));
        poleLeft = int(std::round(x(a.poleX - 0.5 * a.poleThickness)));
        poleRight = int(std::round(x(a.poleX + 0.5 * a.poleThickness))) - 1;
        poleTop = int(std::round(row(a.poleTop)));
        baseLeft = int(std::round(x(a.baseLeft)));
        baseRight = std::min(w - 1, int(std::round(x(a.baseRight))) - 1);
        baseTop = int(std::round(row(a.baseHeight)));
        rimTip = x(a.rimTipX);
        rimBack = x(a.backboardX);
        rimRow = row(a.rimY);
    }
};

// ---------------------------------------------------------------------------------------------
// The rim ring, seen from the front and a little from above: an ellipse from the tip to the
// backboard around the rim line. The near half (its lower arc) goes in front of the ball, the
// far half (its upper arc) behind it. Column by column, so each arc is a clean pixel line.

struct RingColumn {
    int top;     // first row of the far arc
    int bottom;  // last row of the near arc
};

RingColumn ringColumn(const Layout& l, int x) {
    const double cx = 0.5 * (l.rimTip + l.rimBack);
    const double rx = 0.5 * (l.rimBack - l.rimTip);
    const double ry = 3.6;  // how much of the ring's depth shows
    const double u = (x + 0.5 - cx) / rx;
    const double s = std::sqrt(std::max(0.0, 1 - u * u));
    return {int(std::lround(l.rimRow - ry * s - 0.5)), int(std::lround(l.rimRow + ry * s + 0.5))};
}

void drawRing(Canvas& c, const Layout& l, bool near) {
    // The back end stops at the backboard's first column, so the board keeps its outline.
    const int first = int(std::floor(l.rimTip));
    const int last = l.boardLeft - 1;
    for (int x = first; x <= last; ++x) {
        const RingColumn col = ringColumn(l, x);
        const bool end = col.bottom - col.top < 5;  // seen edge-on: one solid run
        if (near) {
            // Lit from above: a bright lip, the body, a shadowed underside.
            const int lip = end ? col.top : col.bottom - 2;
            for (int r = lip; r <= col.bottom; ++r) {
                QRgb colour = rimOrange.body;
                if (r == lip) colour = rimOrange.light;
                else if (r == col.bottom) colour = rimOrange.dark;
                c.put(x, r, colour);
            }
        } else if (!end) {
            // The far side shows its inner face, mostly in shadow under a lit top edge.
            c.put(x, col.top, rimOrange.body);
            c.put(x, col.top + 1, rimOrange.dark);
        }
    }
}

// ---------------------------------------------------------------------------------------------

Canvas drawStand(const Layout& l) {
    Canvas c(l.w, l.h);
    // Support arms from the pole's top to the backboard's back, reaching under the board (the
    // head image covers their ends).
    const int armStart = l.boardRight - 2;
    for (int armRow : {l.poleTop + 5, l.poleTop + 19}) {
        c.fill(armStart, armRow, l.poleLeft, armRow + 2, steel.body);
        c.hline(armStart, l.poleLeft, armRow, steel.light);
        c.hline(armStart, l.poleLeft, armRow + 2, steel.dark);
    }
    // Pole: shine on the left third, shadow on the right.
    c.fill(l.poleLeft, l.poleTop, l.poleRight, l.baseTop - 1, steel.body);
    c.vline(l.poleLeft + 1, l.poleTop + 1, l.baseTop - 1, steel.light);
    c.vline(l.poleLeft + 2, l.poleTop + 2, l.baseTop - 2, steel.shine);
    c.vline(l.poleRight - 1, l.poleTop + 1, l.baseTop - 1, steel.dark);
    c.vline(l.poleRight, l.poleTop, l.baseTop - 1, steel.dark);
    // Cap on the pole's top, one pixel wider on each side.
    c.fill(l.poleLeft - 1, l.poleTop - 2, l.poleRight + 1, l.poleTop, steel.body);
    c.hline(l.poleLeft - 1, l.poleRight + 1, l.poleTop - 2, steel.light);
    c.hline(l.poleLeft - 1, l.poleRight + 1, l.poleTop, steel.dark);
    // Collar where the pole meets the base.
    c.fill(l.poleLeft - 1, l.baseTop - 5, l.poleRight + 1, l.baseTop - 1, steel.body);
    c.hline(l.poleLeft - 1, l.poleRight + 1, l.baseTop - 5, steel.light);
    c.vline(l.poleRight + 1, l.baseTop - 5, l.baseTop - 1, steel.dark);
    c.vline(l.poleLeft, l.baseTop - 4, l.baseTop - 1, steel.shine);
    // Base plate on the ground: lit top edge, dark body, bolts.
    c.fill(l.baseLeft, l.baseTop, l.baseRight, l.h - 1, steel.dark);
    c.hline(l.baseLeft, l.baseRight, l.baseTop, steel.body);
    c.hline(l.baseLeft + 1, l.baseRight - 1, l.baseTop, steel.light);
    for (int bx : {l.baseLeft + 2, l.baseRight - 2}) c.put(bx, l.baseTop + 2, steel.shine);
    c.outlineAround(steel.outline);
    // The base stands on the image's bottom edge, where the outline has no room: its bottom row
    // takes the outline colour instead.
    c.hline(l.baseLeft, l.baseRight, l.h - 1, steel.outline);
    return c;
}

Canvas drawHead(const Layout& l) {
    Canvas c(l.w, l.h);
    const int L = l.boardLeft, R = l.boardRight, T = l.boardTop, B = l.boardBottom;

    // Far half of the ring, behind the ball.
    drawRing(c, l, false);
    c.outlineAround(rimOrange.outline, [&](int x, int r) { return r < l.rimRow && x < l.boardLeft; });

    // Mount: a steel gusset under the rim's back end, bolted to the board's face by a plate.
    // It starts just under the near arc's outline, so it shows below the rim.
    const int mountTop = ringColumn(l, L - 6).bottom + 2;
    for (int i = 0; i < 5; ++i) {
        const int from = L - 6 + i;
        c.hline(from, L - 1, mountTop + i, steel.body);
        c.put(from, mountTop + i, i == 0 ? steel.light : steel.dark);
    }
    c.hline(L - 6, L - 1, mountTop, steel.light);
    c.vline(L - 1, mountTop - 3, mountTop + 6, steel.body);
    c.vline(L - 2, mountTop + 1, mountTop + 6, steel.dark);
    c.put(L - 1, mountTop - 1, steel.shine);
    c.put(L - 1, mountTop + 4, steel.shine);
    c.outlineAround(steel.outline, [&](int x, int r) { return x < L && r > int(l.rimRow); });

    // Board: white face inside a red frame, a darker side face on the right for depth.
    c.fill(L, T, R, B, boardFace);
    c.vline(R, T, B, boardSide);
    c.vline(R - 1, T, B, boardShade);
    c.hline(L, R - 1, B, boardShade);
    // Frame.
    c.hline(L + 1, R - 2, T + 1, boardRed);
    c.hline(L + 1, R - 2, B - 1, boardRed);
    c.vline(L + 1, T + 1, B - 1, boardRed);
    c.vline(R - 2, T + 1, B - 1, boardRed);
    c.hline(L + 2, R - 3, T + 2, boardShade);  // the frame's shadow on the face
    c.vline(L + 2, T + 2, B - 2, boardShade);
    // Shine across the upper face.
    for (int i = 0; i < 4; ++i) c.put(L + 3 + i, T + 8 - i, rgb(255, 255, 255));
    // Target square just above the rim.
    const int sqBottom = int(l.rimRow) - 3;
    const int sqTop = sqBottom - 7;
    c.hline(L + 3, R - 4, sqTop, boardRed);
    c.hline(L + 3, R - 4, sqBottom, boardRed);
    c.vline(L + 3, sqTop, sqBottom, boardRed);
    c.vline(R - 4, sqTop, sqBottom, boardRed);
    c.hline(L + 4, R - 5, sqBottom + 1, boardShade);
    // Rounded corners, then the outline all round.
    for (auto [x, r] : {std::pair{L, T}, {R, T}, {L, B}, {R, B}}) c.put(x, r, kClear);
    c.outlineAround(boardOutline, [&](int x, int r) { return x >= L - 1 && x <= R + 1 && r >= T - 1 && r <= B + 1; });
    c.outlineAround(steel.outline);
    return c;
}

Canvas drawRim(const Layout& l) {
    Canvas c(l.w, l.h);
    drawRing(c, l, true);
    c.outlineAround(rimOrange.outline, [&](int x, int r) { return r >= int(l.rimRow) && x <= l.boardLeft; });
    return c;
}

// A 15 x 15 basketball lit from the upper left: a seam down the middle, one across, and two
// curved seams bowing in from the sides.
Canvas drawBall() {
    const int n = 15;
    const int mid = n / 2;
    Canvas c(n, n);
    const double r = 6.5;  // the outline adds the last pixel all round
    for (int row = 0; row < n; ++row)
        for (int x = 0; x < n; ++x) {
            const double dx = x - mid, dy = row - mid;
            const double d = std::hypot(dx, dy);
            if (d > r) continue;
            // Diffuse light from the upper left and a little from the front.
            const double nz = std::sqrt(std::max(0.0, 1 - (d / 7.2) * (d / 7.2)));
            const double lit = (-dx - 1.1 * dy) / 7.2 * 0.55 + nz * 0.55;
            QRgb colour = leather.body;
            if (lit > 0.74) colour = leather.light;
            else if (lit < 0.16) colour = leather.dark;
            c.put(x, row, colour);
        }
    // The side seams: columns of the left one from the top row down; the right one mirrors it.
    const int sideSeam[n] = {-1, -1, 2, 3, 4, 4, 4, 5, 4, 4, 4, 3, 2, -1, -1};
    for (int row = 0; row < n; ++row) {
        if (sideSeam[row] < 0) continue;
        c.put(sideSeam[row], row, ballSeam);
        c.put(n - 1 - sideSeam[row], row, ballSeam);
    }
    for (int i = 1; i < n - 1; ++i) {
        if (c.filled(mid, i)) c.put(mid, i, ballSeam);
        if (c.filled(i, mid)) c.put(i, mid, ballSeam);
    }
    // A glint in the upper left quarter.
    c.put(5, 3, leather.shine);
    c.put(6, 3, leather.shine);
    c.put(5, 4, leather.shine);
    c.outlineAround(leather.outline);
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.exists()) {
        std::fprintf(stderr, "swishy_texgen: %s: no such directory\n", argv[1]);
        return 1;
    }
    const Layout layout(swishy::Theme::builtInArt());
    const struct {
        const char* name;
        Canvas image;
    } images[] = {
        {"hoop-sor.png", drawHead(layout)},
        {"stand-sor.png", drawStand(layout)},
        {"rim-sor.png", drawRim(layout)},
        {"ball-sor.png", drawBall()},
    };
    for (const auto& image : images) {
        const QString path = out.filePath(QString::fromLatin1(image.name));
        if (!image.image.save(path)) {
            std::fprintf(stderr, "swishy_texgen: cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s\n", qPrintable(path));
    }
    return 0;
}
