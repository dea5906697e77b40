// SPDX-License-Identifier: MIT
// An image the scene draws: a shared, immutable Bitmap. Textures are created once per load and
// never change, so a renderer may cache work keyed by the texture's address.
#pragma once

#include <memory>

#include "platform/core/Bitmap.h"
#include "platform/core/Geometry.h"

namespace platform {

class Texture {
public:
    explicit Texture(Bitmap bitmap) : bitmap_(std::move(bitmap)) {}
    static std::shared_ptr<const Texture> make(Bitmap bitmap) {
        return std::make_shared<const Texture>(std::move(bitmap));
    }
    const Bitmap& bitmap() const { return bitmap_; }
    Size size() const { return {double(bitmap_.width), double(bitmap_.height)}; }  // pixels

private:
    Bitmap bitmap_;
};

}  // namespace platform
