// SPDX-License-Identifier: MIT
// Pre-scaled copies of sprite textures, so a sprite is scaled with the nearest pixel once and
// then blitted. Keyed by (texture address, target pixel size, mirroring); an entry remembers its
// texture weakly, so an entry whose texture died is never mistaken for a new texture at the same
// address and is dropped. Least recently used entries go first once the cache is full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <QImage>

namespace platform {

class Texture;

// The texture's premultiplied RGBA pixels scaled to width x height by the nearest pixel
// (each target pixel takes the source pixel under its centre), mirrored as asked, in
// ARGB32_Premultiplied, the painter's native format. Null for an empty texture or size.
QImage scaleNearest(const Texture& texture, int width, int height, bool mirrorX, bool mirrorY);

class SpriteCache {
public:
    explicit SpriteCache(std::size_t capacity) : capacity_(capacity) {}

    // The texture scaled to width x height pixels; made on first use. `hit`, if given, says
    // whether the image was there already. The reference stays valid until the next call.
    const QImage& scaled(const std::shared_ptr<const Texture>& texture, int width, int height,
                         bool mirrorX, bool mirrorY, bool* hit = nullptr);

    // Forgets the entries whose texture no longer exists.
    void dropExpired();
    void clear() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }
    std::size_t capacity() const { return capacity_; }

private:
    struct Entry {
        const Texture* key;
        std::weak_ptr<const Texture> texture;
        int width;
        int height;
        bool mirrorX;
        bool mirrorY;
        std::uint64_t lastUse;
        QImage image;
    };

    std::size_t capacity_;
    std::uint64_t clock_ = 0;
    std::vector<Entry> entries_;  // a few dozen at most: a linear scan beats hashing
};

}  // namespace platform
