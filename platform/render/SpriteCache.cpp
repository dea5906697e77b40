#include "platform/render/SpriteCache.h"

#include <algorithm>
#include <cassert>

#include "platform/scene/Texture.h"

namespace platform {

QImage scaleNearest(const Texture& texture, int width, int height, bool mirrorX, bool mirrorY) {
    const Bitmap& src = texture.bitmap();
    if (src.isEmpty() || width <= 0 || height <= 0) return {};
    assert(src.pixels.size() >= src.rowBytes() * static_cast<std::size_t>(src.height) &&
           "Bitmap pixels must hold width * height * 4 bytes");

    QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return {};

    // Source column of every target column: the source pixel under the target pixel's centre.
    std::vector<int> columns(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        int sx = static_cast<int>((2 * static_cast<std::int64_t>(x) + 1) * src.width / (2 * static_cast<std::int64_t>(width)));
        columns[static_cast<std::size_t>(x)] = mirrorX ? src.width - 1 - sx : sx;
    }
    for (int y = 0; y < height; ++y) {
        int sy = static_cast<int>((2 * static_cast<std::int64_t>(y) + 1) * src.height / (2 * static_cast<std::int64_t>(height)));
        if (mirrorY) sy = src.height - 1 - sy;
        const std::uint8_t* row = src.pixel(0, sy);
        auto* dst = reinterpret_cast<std::uint32_t*>(out.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = row + static_cast<std::size_t>(columns[static_cast<std::size_t>(x)]) * 4;
            dst[x] = (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
        }
    }
    return out;
}

const QImage& SpriteCache::scaled(const std::shared_ptr<const Texture>& texture, int width, int height,
                                  bool mirrorX, bool mirrorY, bool* hit) {
    const Texture* key = texture.get();
    ++clock_;
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->key != key || it->width != width || it->height != height || it->mirrorX != mirrorX ||
            it->mirrorY != mirrorY)
            continue;
        if (it->texture.expired()) {
            // A dead texture's entry; the live one at its address is another texture.
            entries_.erase(it);
            break;
        }
        it->lastUse = clock_;
        if (hit) *hit = true;
        return it->image;
    }
    if (hit) *hit = false;

    if (entries_.size() >= capacity_) dropExpired();
    if (entries_.size() >= capacity_ && !entries_.empty()) {
        auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                       [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
        entries_.erase(oldest);
    }
    entries_.push_back({key, texture, width, height, mirrorX, mirrorY, clock_,
                        scaleNearest(*texture, width, height, mirrorX, mirrorY)});
    return entries_.back().image;
}

void SpriteCache::dropExpired() {
    std::erase_if(entries_, [](const Entry& e) { return e.texture.expired(); });
}

}  // namespace platform
