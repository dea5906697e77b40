// SPDX-License-Identifier: MIT
// Decodes image files (PNG and whatever else Qt's image readers know) into premultiplied RGBA
// bitmaps with QImage. Needs QtGui but no QGuiApplication: the PNG reader is built in.
// Colours are taken as stored, without colour-space conversion. An unreadable or undecodable
// file, a zero-size image or one wider or taller than maxSide pixels yields nothing; the size is
// read from the header first, so an oversized image is never allocated.
#pragma once

#include "platform/desktop/Services.h"

namespace platform {

class QtImageDecoder : public ImageDecoder {
public:
    static constexpr int maxSide = 4096;

    std::optional<Bitmap> decode(const std::string& path) const override;
    std::optional<PixelSize> sizeOf(const std::string& path) const override;
};

}  // namespace platform
