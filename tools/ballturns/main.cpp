// SPDX-License-Identifier: MIT
// Draws the README's picture of the turning ball: the theme's pixel-art ball at eight angles a
// few degrees apart, as the renderer would turn the picture (top row) and as the scene shows it,
// turned as pixel art and drawn square to the screen (bottom row). Enlarged twice, pixel for
// pixel, on the README's desktop blue. Runs headless.
//
// Usage: swishy_ballturns <output.png> <ball image>
#include <QGuiApplication>
#include <QImage>
#include <QString>

#include <cstdio>
#include <memory>
#include <optional>
#include <numbers>

#include "main/art/Art.h"
#include "platform/desktop/QtImageDecoder.h"
#include "platform/render/OffscreenRenderer.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Texture.h"

namespace {

constexpr int kCell = 64;     // points per ball
constexpr int kAngles = 8;
constexpr double kStep = 13;  // degrees between two balls: off the 5-degree turns as often as on them

// The ball image as a premultiplied bitmap, decoded as the program decodes it; null when it
// cannot be read.
std::shared_ptr<const platform::Texture> loadTexture(const char* path) {
    std::optional<platform::Bitmap> bitmap = platform::QtImageDecoder().decode(path);
    return bitmap ? platform::Texture::make(std::move(*bitmap)) : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: swishy_ballturns <output.png> <ball image>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    int appArgc = 1;
    QGuiApplication app(appArgc, argv);
    const auto texture = loadTexture(argv[2]);
    if (!texture) {
        std::fprintf(stderr, "swishy_ballturns: cannot read the ball image '%s'\n", argv[2]);
        return 1;
    }

    platform::Scene scene({double(kCell * kAngles), double(2 * kCell)});
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < kAngles; ++i) {
            auto ball = swishy::Art::ball(26, texture);
            ball->setPosition({kCell * (i + 0.5), kCell * (row + 0.5)});
            ball->setZRotation(i * kStep * std::numbers::pi / 180);
            if (row == 0) swishy::Art::faceBall(*ball);  // y up: row 0 is the bottom one
            scene.addChild(ball);
        }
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
