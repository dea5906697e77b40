// SPDX-License-Identifier: MIT
// The committed "sor" texture set: sizes, where each image draws its part of the hoop (matching
// the built-in proportions), crisp pixel-art alpha, and readability in four posterised bands.
// Decodes with QImage directly, so it checks the files themselves.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <cstring>
#include <set>
#include <string>
#include <tuple>

#include "main/model/Theme.h"

namespace swishy {
namespace {

QImage load(const std::string& name) {
    return QImage(QString::fromStdString(std::string(SWISHY_SOURCE_RESOURCES) + "/" + name + ".png"));
}

platform::Bitmap toBitmap(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    platform::Bitmap b(image.width(), image.height());
    for (int row = 0; row < image.height(); ++row) std::memcpy(b.pixel(0, row), image.constScanLine(row), b.rowBytes());
    return b;
}

// Alpha at a point of the art box given as fractions from the bottom left (the image's rows run
// top-down).
int alphaAt(const QImage& image, double fx, double fy) {
    const int x = std::min(image.width() - 1, int(fx * image.width()));
    const int row = std::min(image.height() - 1, int((1 - fy) * image.height()));
    return qAlpha(image.pixel(x, row));
}

TEST(TextureSet, ImagesHaveTheArtBoxAndBallSizes) {
    for (const char* name : {"hoop-sor", "stand-sor", "rim-sor"}) {
        const QImage image = load(name);
        ASSERT_FALSE(image.isNull()) << name;
        EXPECT_EQ(image.width(), 64) << name;
        EXPECT_EQ(image.height(), 146) << name;
        EXPECT_TRUE(image.hasAlphaChannel()) << name;
    }
    const QImage ball = load("ball-sor");
    ASSERT_FALSE(ball.isNull());
    EXPECT_EQ(ball.width(), 15);
    EXPECT_EQ(ball.height(), 15);
}

TEST(TextureSet, EachImageDrawsItsOwnPartWhereTheProportionsPutIt) {
    const HoopArt& a = Theme::builtInArt();
    const double boardX = a.backboardX + 0.5 * a.backboardThickness;
    const double boardY = 0.5 * (a.backboardBottom + a.backboardTop);
    const double poleY = 0.5 * a.poleTop;
    const double baseX = 0.5 * (a.baseLeft + a.baseRight);
    const double rimMidX = 0.5 * (a.rimTipX + a.backboardX);
    const double netY = a.rimY - 0.5 * a.netDrop;

    const QImage head = load("hoop-sor"), stand = load("stand-sor"), rim = load("rim-sor");
    ASSERT_FALSE(head.isNull() || stand.isNull() || rim.isNull());
    struct Probe {
        const char* what;
        double fx, fy;
        bool head, stand, rim;
    };
    const Probe probes[] = {
        {"backboard", boardX, boardY, true, false, false},
        {"pole", a.poleX, poleY, false, true, false},
        {"base", baseX, 0.5 * a.baseHeight, false, true, false},
        {"rim tip", a.rimTipX + 0.01, a.rimY, false, false, true},
        {"under the rim, where the net hangs", rimMidX, netY, false, false, false},
        {"above the rim", rimMidX, a.rimY + 0.08, false, false, false},
        {"left of the pole, low", 0.2, 0.2, false, false, false},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(alphaAt(head, p.fx, p.fy) > 0, p.head) << "head: " << p.what;
        EXPECT_EQ(alphaAt(stand, p.fx, p.fy) > 0, p.stand) << "stand: " << p.what;
        EXPECT_EQ(alphaAt(rim, p.fx, p.fy) > 0, p.rim) << "rim: " << p.what;
    }
}

TEST(TextureSet, PixelsAreFullyOpaqueOrFullyClear) {
    for (const char* name : {"hoop-sor", "stand-sor", "rim-sor", "ball-sor"}) {
        const QImage image = load(name);
        ASSERT_FALSE(image.isNull()) << name;
        int opaque = 0;
        for (int row = 0; row < image.height(); ++row)
            for (int x = 0; x < image.width(); ++x) {
                const int alpha = qAlpha(image.pixel(x, row));
                ASSERT_TRUE(alpha == 0 || alpha == 255) << name << " at " << x << ", " << row;
                opaque += alpha == 255;
            }
        EXPECT_GT(opaque, 0) << name;
    }
}

TEST(TextureSet, EveryImageUsesAllFourBandsOfThePosterisedPalette) {
    const Palette& gameBoy = *Theme::gameBoy().palette;
    for (const char* name : {"hoop-sor", "stand-sor", "rim-sor", "ball-sor"}) {
        const QImage image = load(name);
        ASSERT_FALSE(image.isNull()) << name;
        const auto recoloured = gameBoy.apply(toBitmap(image));
        ASSERT_TRUE(recoloured) << name;
        std::set<std::tuple<int, int, int>> colours;
        for (int row = 0; row < recoloured->height; ++row)
            for (int x = 0; x < recoloured->width; ++x) {
                const std::uint8_t* p = recoloured->pixel(x, row);
                if (p[3] == 255) colours.insert({p[0], p[1], p[2]});
            }
        EXPECT_EQ(colours.size(), 4u) << name << ": outline, shadow, body and highlight each keep a band";
    }
}

}  // namespace
}  // namespace swishy
