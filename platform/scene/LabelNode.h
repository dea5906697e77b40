// SPDX-License-Identifier: MIT
// A node that draws one line of text, centred horizontally on its position with the baseline
// on it. The font is the first available family of `fontFamilies` at `fontWeight`, else the
// system's default sans-serif.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Color.h"
#include "platform/scene/Node.h"

namespace platform {

enum class FontWeight { Normal = 400, Bold = 700, Black = 900 };

class LabelNode : public Node {
public:
    static std::shared_ptr<LabelNode> make(std::string text) {
        auto n = std::make_shared<LabelNode>();
        n->text = std::move(text);
        return n;
    }

    std::string text;  // UTF-8
    std::vector<std::string> fontFamilies;
    FontWeight fontWeight = FontWeight::Normal;
    double fontSize = 32;  // points
    Color fontColor = Color::white();

    // An estimate without font metrics (the renderer measures exactly): width 0.7 em per
    // character, from 0.3 em below the baseline to 1 em above it.
    Rect localContentBounds() const override;
};

}  // namespace platform
