#include "platform/render/OffscreenRenderer.h"

#include <cmath>

#include <QImageWriter>
#include <QString>

#include "platform/render/GuiApplication.h"
#include "platform/scene/Scene.h"

namespace platform {

namespace {

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

QImage OffscreenRenderer::render(const Scene& scene, double scale, std::string* error) {
    const Size size = scene.size();
    const double w = std::ceil(size.width * scale - 1e-9), h = std::ceil(size.height * scale - 1e-9);
    if (!(scale > 0) || !(w >= 1) || !(h >= 1) || !std::isfinite(w) || !std::isfinite(h) || w > 32767 || h > 32767) {
        setError(error, "cannot render a scene of " + std::to_string(size.width) + " x " +
                            std::to_string(size.height) + " points at scale " + std::to_string(scale));
        return {};
    }
    // Labels need fonts; without a GUI application they are left out and the rest still draws.
    ensureGuiApplication();
    QImage image(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        setError(error, "cannot allocate a " + std::to_string(int(w)) + " x " + std::to_string(int(h)) + " image");
        return {};
    }
    image.fill(Qt::transparent);
    renderer_.draw(scene, image, scale);
    return image;
}

bool OffscreenRenderer::savePng(const Scene& scene, const std::string& path, double scale, std::string* error) {
    const QImage image = render(scene, scale, error);
    if (image.isNull()) return false;
    return saveImagePng(image, path, error);
}

bool saveImagePng(const QImage& image, const std::string& path, std::string* error) {
    if (image.isNull()) {
        setError(error, "no image to write to " + path);
        return false;
    }
    QImageWriter writer(QString::fromStdString(path), "png");
    if (!writer.write(image)) {
        setError(error, "cannot write " + path + ": " + writer.errorString().toStdString());
        return false;
    }
    return true;
}

}  // namespace platform
