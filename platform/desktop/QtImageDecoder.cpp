#include "platform/desktop/QtImageDecoder.h"

#include <QImage>
#include <QImageReader>
#include <QString>

#include <cstring>

namespace platform {

namespace {

bool acceptableSize(const QSize& s) {
    return s.width() > 0 && s.height() > 0 && s.width() <= QtImageDecoder::maxSide &&
           s.height() <= QtImageDecoder::maxSide;
}

}  // namespace

std::optional<Bitmap> QtImageDecoder::decode(const std::string& path) const {
    QImageReader reader(QString::fromStdString(path));
    // A reader that cannot tell the size up front still may not allocate more than the largest
    // accepted image at 16 bits per channel (in megabytes).
    reader.setAllocationLimit(maxSide * maxSide * 8 / (1024 * 1024));
    if (reader.supportsOption(QImageIOHandler::Size)) {
        const QSize size = reader.size();
        if (size.isValid() && !acceptableSize(size)) return std::nullopt;
    }

    const QImage decoded = reader.read();
    if (decoded.isNull() || !acceptableSize(decoded.size())) return std::nullopt;

    const QImage image = decoded.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull()) return std::nullopt;

    // QImage pads rows to 4 bytes and may carry extra stride; the bitmap's rows follow each other.
    Bitmap bitmap(image.width(), image.height());
    const std::size_t rowBytes = bitmap.rowBytes();
    for (int y = 0; y < image.height(); ++y) {
        std::memcpy(bitmap.pixel(0, y), image.constScanLine(y), rowBytes);
    }
    return bitmap;
}

std::optional<PixelSize> QtImageDecoder::sizeOf(const std::string& path) const {
    QImageReader reader(QString::fromStdString(path));
    if (!reader.supportsOption(QImageIOHandler::Size)) return std::nullopt;
    const QSize size = reader.size();
    if (!size.isValid()) return std::nullopt;
    return PixelSize{size.width(), size.height()};
}

}  // namespace platform
