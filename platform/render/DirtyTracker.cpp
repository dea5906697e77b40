#include "platform/render/DirtyTracker.h"

#include <cstring>
#include <string>

#include "platform/render/Renderer.h"
#include "platform/scene/LabelNode.h"
#include "platform/scene/Node.h"
#include "platform/scene/Scene.h"
#include "platform/scene/ShapeNode.h"
#include "platform/scene/SpriteNode.h"

namespace platform {

namespace {

using platform::Rect;

// FNV-1a, a 64-bit word at a time for numbers (a byte at a time for text). Each step is a
// bijection of the running value, so a change of any one value always changes the result; more
// than one changing and cancelling out does not happen in practice.
class Hash {
public:
    explicit Hash(std::uint64_t seed = 14695981039346656037ull) : h_(seed) {}
    void bytes(const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) {
            h_ ^= p[i];
            h_ *= kPrime;
        }
    }
    void add(double v) {
        if (v == 0) v = 0;  // -0 and 0 draw alike
        std::uint64_t word;
        std::memcpy(&word, &v, sizeof word);
        add(word);
    }
    void add(std::uint64_t v) {
        h_ ^= v;
        h_ *= kPrime;
    }
    void add(const platform::Color& c) {
        add(c.r);
        add(c.g);
        add(c.b);
        add(c.a);
    }
    void add(const std::string& s) {
        add(std::uint64_t(s.size()));
        bytes(s.data(), s.size());
    }
    std::uint64_t value() const { return h_; }

private:
    static constexpr std::uint64_t kPrime = 1099511628211ull;
    std::uint64_t h_;
};

bool isEmptyRect(const Rect& r) { return !(r.width() > 0) || !(r.height() > 0); }

bool touch(const Rect& a, const Rect& b) {
    return a.minX() <= b.maxX() && b.minX() <= a.maxX() && a.minY() <= b.maxY() && b.minY() <= a.maxY();
}

}  // namespace

std::vector<Rect> DirtyTracker::update(const platform::Scene& scene) {
    for (auto& [node, entry] : entries_) entry.seen = false;
    std::vector<Rect> dirty;
    Hash root;
    root.add(scene.size().width);
    root.add(scene.size().height);
    root.add(scene.backgroundColor);
    if (!scene.isHidden()) visit(scene, root.value(), dirty);
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (!it->second.seen) {
            dirty.push_back(it->second.bounds);  // gone or hidden
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    return mergeTouching(std::move(dirty));
}

void DirtyTracker::visit(const platform::Node& node, std::uint64_t inherited, std::vector<Rect>& dirty) {
    Hash h(inherited);
    const platform::Point p = node.position();
    h.add(p.x);
    h.add(p.y);
    h.add(node.zPosition());
    h.add(node.zRotation());
    h.add(node.xScale());
    h.add(node.yScale());
    h.add(node.alpha());
    const std::uint64_t transform = h.value();  // what the children inherit

    bool draws = false;
    if (const auto* shape = dynamic_cast<const platform::ShapeNode*>(&node)) {
        draws = true;
        const auto& elements = shape->path.elements();
        h.add(std::uint64_t(elements.size()));
        for (const auto& e : elements) {
            h.add(std::uint64_t(e.kind));
            h.add(e.p.x);
            h.add(e.p.y);
            if (e.kind == platform::Path::Kind::Cubic) {
                h.add(e.c1.x);
                h.add(e.c1.y);
                h.add(e.c2.x);
                h.add(e.c2.y);
            }
        }
        h.add(shape->strokeColor);
        h.add(shape->fillColor);
        h.add(shape->lineWidth);
        h.add(std::uint64_t(shape->lineCap) << 8 | std::uint64_t(shape->lineJoin) << 1 | shape->antialiased);
    } else if (const auto* sprite = dynamic_cast<const platform::SpriteNode*>(&node)) {
        draws = true;
        h.add(std::uint64_t(reinterpret_cast<std::uintptr_t>(sprite->texture.get())));
        h.add(sprite->size.width);
        h.add(sprite->size.height);
    } else if (const auto* label = dynamic_cast<const platform::LabelNode*>(&node)) {
        draws = true;
        h.add(label->text);
        for (const std::string& family : label->fontFamilies) h.add(family);
        h.add(std::uint64_t(label->fontWeight));
        h.add(label->fontSize);
        h.add(label->fontColor);
    }

    if (draws) {
        const std::uint64_t fingerprint = h.value();
        auto [it, inserted] = entries_.try_emplace(&node);
        Entry& entry = it->second;
        // A living node at the entry's address is the entry's node; an expired one was freed and
        // its address reused.
        const bool same = !inserted && !entry.node.expired();
        if (same && entry.fingerprint == fingerprint) {
            entry.seen = true;  // unchanged, and so are its bounds, which the fingerprint covers
        } else {
            const Rect bounds = platform::drawnBounds(node);
            if (!inserted) dirty.push_back(entry.bounds);  // where it was, or where a dead node was
            dirty.push_back(bounds);
            entry = Entry{node.weak_from_this(), fingerprint, bounds, true};
        }
    }

    for (const auto& child : node.children())
        if (!child->isHidden()) visit(*child, transform, dirty);
}

std::vector<Rect> mergeTouching(std::vector<Rect> rects) {
    std::vector<Rect> out;
    out.reserve(rects.size());
    for (const Rect& r : rects)
        if (!isEmptyRect(r)) out.push_back(r.standardized());
    // Few rectangles per frame: merge pairs until none touch.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < out.size() && !merged; ++i) {
            for (std::size_t j = i + 1; j < out.size(); ++j) {
                if (touch(out[i], out[j])) {
                    out[i] = out[i].united(out[j]);
                    out.erase(out.begin() + std::ptrdiff_t(j));
                    merged = true;
                    break;
                }
            }
        }
    }
    return out;
}

}  // namespace platform
