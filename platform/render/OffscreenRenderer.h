// SPDX-License-Identifier: MIT
// Renders a Scene into an image, without a window or a display: for tests, screenshots and the
// headless replay mode. Keeps one Renderer, so its pre-scaled sprites carry over from frame to
// frame. Makes a headless QGuiApplication when there is none (see GuiApplication.h).
#pragma once

#include <string>

#include <QImage>

#include "platform/render/Renderer.h"

namespace platform {

class Scene;

class OffscreenRenderer {
public:
    // The scene drawn into a new ARGB32_Premultiplied image of the scene's size times `scale`
    // (rounded up to whole pixels), transparent where the scene draws nothing. A null image
    // when the size is not positive and finite or the image cannot be allocated; `error`, if
    // given, then says why.
    QImage render(const Scene& scene, double scale = 1, std::string* error = nullptr);

    // Renders the scene and writes it as a PNG file. Returns false, with the reason in `error`
    // if given, when the image cannot be made or the file cannot be written.
    bool savePng(const Scene& scene, const std::string& path, double scale = 1, std::string* error = nullptr);

    Renderer& renderer() { return renderer_; }

private:
    Renderer renderer_;
};

// Writes an image as a PNG file at exactly the bytes of `path`; false, with the reason in `error`
// if given, on failure, and then nothing is left at `path` that was not there before.
bool saveImagePng(const QImage& image, const std::string& path, std::string* error = nullptr);

}  // namespace platform
