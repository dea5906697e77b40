// SPDX-License-Identifier: MIT
// A node that strokes and fills a Path in its own frame.
// Defaults: white stroke, no fill, line width 1, butt caps, bevel joins, antialiased.
#pragma once

#include "platform/core/Color.h"
#include "platform/core/Path.h"
#include "platform/scene/Node.h"

namespace platform {

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Bevel, Miter, Round };

class ShapeNode : public Node {
public:
    static std::shared_ptr<ShapeNode> make() { return std::make_shared<ShapeNode>(); }
    static std::shared_ptr<ShapeNode> make(Path path) {
        auto n = std::make_shared<ShapeNode>();
        n->path = std::move(path);
        return n;
    }

    Path path;
    Color strokeColor = Color::white();
    Color fillColor = Color::clear();
    double lineWidth = 1;
    LineCap lineCap = LineCap::Butt;
    LineJoin lineJoin = LineJoin::Bevel;
    bool antialiased = true;

    // The path's bounds grown by half the line width (more for square caps and joins).
    Rect localContentBounds() const override;
};

}  // namespace platform
