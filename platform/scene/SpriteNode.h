// SPDX-License-Identifier: MIT
// A node that draws a texture stretched over `size`, centred on its position, sampled with the
// nearest pixel so that pixel art stays crisp. A negative x scale mirrors it.
#pragma once

#include <memory>

#include "platform/scene/Node.h"
#include "platform/scene/Texture.h"

namespace platform {

class SpriteNode : public Node {
public:
    static std::shared_ptr<SpriteNode> make(std::shared_ptr<const Texture> texture, Size size) {
        auto n = std::make_shared<SpriteNode>();
        n->texture = std::move(texture);
        n->size = size;
        return n;
    }

    std::shared_ptr<const Texture> texture;  // may be null: then nothing is drawn
    Size size;                               // points

    Rect localContentBounds() const override {
        return {-size.width * 0.5, -size.height * 0.5, size.width, size.height};
    }
};

}  // namespace platform
