// SPDX-License-Identifier: MIT
// Draws the README's picture of the turning ball: the theme's pixel-art ball at each of its 72
// turns, 5 degrees apart, as the scene shows them (the turn drawn square to the screen), twelve
// to a row, so each row is a sixth of a full turn. Enlarged twice, pixel for pixel, on the
// README's desktop blue. A theme id recolours the ball as that theme does. Runs headless.
//
// Usage: swishy_ballturns <output.png> <ball image> [theme id]
#include <QGuiApplication>
#include <QImage>
#include <QString>

#include <cstdio>
#include <memory>
#include <numbers>
#include <optional>
#include <string>

#include "main/art/Art.h"
#include "main/model/Theme.h"
#include "platform/desktop/QtImageDecoder.h"
#include "platform/render/OffscreenRenderer.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Texture.h"

namespace {

constexpr int kCell = 64;  // points per ball
constexpr int kTurns = 72;
constexpr int kPerRow = 12;

// The ball image as a premultiplied bitmap, decoded as the program decodes it and recoloured
// by the palette when there is one; null when it cannot be read.
std::shared_ptr<const platform::Texture> loadTexture(const char* path, const std::optional<swishy::Palette>& palette) {
    std::optional<platform::Bitmap> bitmap = platform::QtImageDecoder().decode(path);
    if (!bitmap) return nullptr;
    if (palette) {
        if (std::optional<platform::Bitmap> recoloured = palette->apply(*bitmap)) bitmap = std::move(recoloured);
    }
    return platform::Texture::make(std::move(*bitmap));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "Usage: swishy_ballturns <output.png> <ball image> [theme id]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    int appArgc = 1;
    QGuiApplication app(appArgc, argv);
    // An unknown id falls back to the classic theme, as the program's own lookup does.
    const swishy::Theme& theme = swishy::Theme::named(argc == 4 ? argv[3] : "sor");
    const auto texture = loadTexture(argv[2], theme.palette);
    if (!texture) {
        std::fprintf(stderr, "swishy_ballturns: cannot read the ball image '%s'\n", argv[2]);
        return 1;
    }

    constexpr int rows = kTurns / kPerRow;
    platform::Scene scene({double(kCell * kPerRow), double(kCell * rows)});
    for (int turn = 0; turn < kTurns; ++turn) {
        const int row = turn / kPerRow, column = turn % kPerRow;
        auto ball = swishy::Art::ball(26, texture);
        // y up: the first row is the top one.
        ball->setPosition({kCell * (column + 0.5), kCell * (rows - row - 0.5)});
        ball->setZRotation(turn * 2 * std::numbers::pi / kTurns);
        swishy::Art::faceBall(*ball);
        scene.addChild(ball);
    }
    scene.backgroundColor = platform::Color::srgb(0x5a / 255.0, 0x6e / 255.0, 0x8c / 255.0);
    platform::OffscreenRenderer renderer;
    const QImage picture = renderer.render(scene);
    const QImage enlarged = picture.scaled(picture.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (!enlarged.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "swishy_ballturns: cannot write '%s'\n", argv[1]);
        return 1;
    }
    return 0;
}
