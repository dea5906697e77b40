#include "main/app/TrayIcon.h"

#include <QPixmap>

#include "main/art/Art.h"
#include "platform/render/Renderer.h"
#include "platform/scene/Scene.h"

namespace swishy {

QImage ballImage(int size, std::shared_ptr<const platform::Texture> texture) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (size <= 2) return image;
    platform::Scene scene({double(size), double(size)});
    auto ball = Art::ball(size / 2.0 - 1, std::move(texture));
    ball->setPosition({size / 2.0, size / 2.0});
    scene.addChild(ball);
    platform::Renderer renderer;
    renderer.draw(scene, image);
    return image;
}

QIcon ballIcon(std::shared_ptr<const platform::Texture> texture) {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) icon.addPixmap(QPixmap::fromImage(ballImage(size, texture)));
    return icon;
}

}  // namespace swishy
