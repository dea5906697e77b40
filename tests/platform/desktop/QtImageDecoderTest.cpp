#include "platform/desktop/QtImageDecoder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>

#include <array>

#include "tests/platform/desktop/TestSupport.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using platform::testing::readBytes;
using platform::testing::writeBytes;

using Rgba = std::array<int, 4>;

Rgba at(const Bitmap& b, int x, int y) {
    const std::uint8_t* p = b.pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

class QtImageDecoderTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QtImageDecoder decoder;

    std::string path(const char* name) const { return (fs::path(tmp.path().toStdString()) / name).string(); }

    std::string savePng(const QImage& image, const char* name) const {
        const std::string p = path(name);
        EXPECT_TRUE(image.save(QString::fromStdString(p), "PNG"));
        return p;
    }
};

TEST_F(QtImageDecoderTest, DecodesPngIntoPremultipliedRowsWithoutGaps) {
    // Decoding must work without any Qt application object: the program decodes before one exists.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);

    // Odd width, straight (not premultiplied) colours; y goes down in the file and in the bitmap.
    QImage image(3, 2, QImage::Format_ARGB32);
    image.setPixelColor(0, 0, QColor(255, 0, 0, 255));
    image.setPixelColor(1, 0, QColor(200, 100, 50, 128));
    image.setPixelColor(2, 0, QColor(10, 20, 30, 0));
    image.setPixelColor(0, 1, QColor(0, 255, 0, 255));
    image.setPixelColor(1, 1, QColor(255, 255, 255, 51));
    image.setPixelColor(2, 1, QColor(0, 0, 255, 255));

    const auto bitmap = decoder.decode(savePng(image, "pixels.png"));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->width, 3);
    EXPECT_EQ(bitmap->height, 2);
    ASSERT_EQ(bitmap->pixels.size(), 3u * 2u * 4u);
    EXPECT_EQ(at(*bitmap, 0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(at(*bitmap, 1, 0), (Rgba{100, 50, 25, 128})) << "colour times 128/255, rounded";
    EXPECT_EQ(at(*bitmap, 2, 0), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(at(*bitmap, 0, 1), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(at(*bitmap, 1, 1), (Rgba{51, 51, 51, 51}));
    EXPECT_EQ(at(*bitmap, 2, 1), (Rgba{0, 0, 255, 255}));
}

TEST_F(QtImageDecoderTest, PaddedSourceRowsAreCopiedRowByRow) {
    // A grey 8-bit image of odd width has rows padded to 4 bytes inside Qt; the result must not.
    QImage grey(5, 3, QImage::Format_Grayscale8);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) grey.setPixelColor(x, y, QColor(x * 50, x * 50, x * 50));
    }
    const auto bitmap = decoder.decode(savePng(grey, "grey.png"));
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->pixels.size(), 5u * 3u * 4u);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(at(*bitmap, x, y), (Rgba{x * 50, x * 50, x * 50, 255})) << x << "," << y;
        }
    }
}

TEST_F(QtImageDecoderTest, SizeLimitIsInclusive) {
    QImage wide(QtImageDecoder::maxSide, 1, QImage::Format_ARGB32);
    wide.fill(Qt::white);
    const auto bitmap = decoder.decode(savePng(wide, "wide.png"));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->width, QtImageDecoder::maxSide);
    EXPECT_EQ(bitmap->height, 1);
}

TEST_F(QtImageDecoderTest, BadFilesYieldNothing) {
    QImage tooWide(QtImageDecoder::maxSide + 1, 1, QImage::Format_ARGB32);
    tooWide.fill(Qt::white);
    QImage tooTall(1, QtImageDecoder::maxSide + 1, QImage::Format_ARGB32);
    tooTall.fill(Qt::white);
    QImage good(8, 8, QImage::Format_ARGB32);
    good.fill(Qt::red);
    const std::string goodPng = readBytes(savePng(good, "good.png"));

    writeBytes(path("empty.png"), "");
    writeBytes(path("garbage.png"), "this is not an image at all");
    writeBytes(path("truncated.png"), goodPng.substr(0, goodPng.size() / 2));
    writeBytes(path("zero.pbm"), "P1\n0 0\n");
    fs::create_directories(path("folder.png"));

    const std::vector<std::string> bad = {
        path("missing.png"),   path("empty.png"),        path("garbage.png"), path("truncated.png"),
        path("zero.pbm"),      path("folder.png"),       savePng(tooWide, "wide.png"),
        savePng(tooTall, "tall.png"),
    };
    for (const auto& file : bad) {
        EXPECT_FALSE(decoder.decode(file)) << file;
    }
    EXPECT_TRUE(decoder.decode(path("good.png"))) << "the intact file decodes";
}

}  // namespace
}  // namespace platform
