// SPDX-License-Identifier: MIT
// Draws the application icon: the program's ball, by the same recipe as the ball in the scene,
// on a clear square at each size of the hicolor icon theme. Runs headless (Qt's offscreen
// platform, no display), so it can run as a build step.
//
// Usage: swishy_iconrender <output directory> [--texture <ball image>]
// Writes <output directory>/<N>x<N>/apps/swishy.png for N in 16, 22, 24, 32, 48, 64, 128, 256.
// With --texture the ball is that image (the build passes the default theme's pixel-art ball, as
// the tray shows it); without, the procedural basketball of shapes.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "main/art/Art.h"
#include "platform/core/Bitmap.h"
#include "platform/desktop/QtImageDecoder.h"
#include "platform/render/OffscreenRenderer.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Texture.h"

namespace {

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The ball image as a premultiplied bitmap, decoded as the program decodes it; null when it
// cannot be read.
std::shared_ptr<const platform::Texture> loadTexture(const char* path) {
    std::optional<platform::Bitmap> bitmap = platform::QtImageDecoder().decode(path);
    return bitmap ? platform::Texture::make(std::move(*bitmap)) : nullptr;
}

// The procedural ball: a margin that grows with the size, so the edge is never clipped and big
// icons get some air, as icon themes expect.
double drawnRadius(int size) { return size / 2.0 - std::max(1.0, std::round(size / 32.0)); }

// A pixel-art ball stays crisp at a whole multiple of its own size: the largest one that leaves
// a margin, as long as it still fills four fifths of the icon (16 px: 15, 32: 30, 48: 45, 256:
// 240); otherwise (22 and 24 px from a 15 px image) the drawn radius, with uneven pixels.
double textureRadius(int size, const platform::Texture& texture) {
    const int pixels = std::max(texture.bitmap().width, texture.bitmap().height);
    // At most a pixel wider than the drawn ball on each side, and never touching the edge.
    const double room = std::min(size - 1.0, 2 * drawnRadius(size) + 2);
    const int multiple = static_cast<int>(room / pixels);
    if (multiple >= 1 && multiple * pixels * 5 >= size * 4) return multiple * pixels / 2.0;
    return drawnRadius(size);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--texture") == 0)) {
        std::fprintf(stderr, "Usage: swishy_iconrender <output directory> [--texture <ball image>]\n");
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    std::shared_ptr<const platform::Texture> texture;
    if (argc == 4) {
        texture = loadTexture(argv[3]);
        if (!texture) {
            std::fprintf(stderr, "swishy_iconrender: cannot read the ball image '%s'\n", argv[3]);
            return 1;
        }
    }
    // Headless whatever the environment says, and no session bus (Qt would start a daemon that
    // outlives the build step). The application lives on the stack so that it is gone before
    // exit, as leak checkers want.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    int appArgc = 1;
    QGuiApplication app(appArgc, argv);

    platform::OffscreenRenderer renderer;
    for (const int size : kSizes) {
        platform::Scene scene({double(size), double(size)});
        const double radius = texture ? textureRadius(size, *texture) : drawnRadius(size);
        auto ball = swishy::Art::ball(radius, texture);
        // Edges on whole pixels, so an odd-sized pixel-art ball is not split across pixels.
        const double centre = std::floor(size / 2.0 - radius) + radius;
        ball->setPosition({centre, centre});
        scene.addChild(ball);

        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(outDir).arg(size);
        if (!QDir().mkpath(dir)) {
            std::fprintf(stderr, "swishy_iconrender: cannot make the folder '%s'\n", qPrintable(dir));
            return 1;
        }
        const std::string file = (dir + QStringLiteral("/swishy.png")).toStdString();
        std::string error;
        if (!renderer.savePng(scene, file, 1, &error)) {
            std::fprintf(stderr, "swishy_iconrender: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
