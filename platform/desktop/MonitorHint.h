// The few words that tell one monitor from another beside its output name: its model where the
// window system knows it, its diagonal and its resolution ("DELL U2720Q, 27", 2560×1440"), and
// the model's name as a monitor's EDID block carries it. Plain strings, no window system: each
// path reads its own sources and builds the hint here.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// `model` may be empty; a size in millimetres of 0 (unknown) or beyond any real monitor's is
// left out; the resolution is in pixels.
std::string monitorHint(const std::string& model, int widthMm, int heightMm, int widthPx, int heightPx);

// The monitor name descriptor (tag 0xFC) of an EDID base block, trimmed; empty when there is none
// or the block is too short.
std::string edidModelName(const unsigned char* edid, std::size_t size);

}  // namespace platform
