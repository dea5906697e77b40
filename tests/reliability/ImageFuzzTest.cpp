// SPDX-License-Identifier: MIT
// Fuzzing the texture path: damaged PNG files decoded by QtImageDecoder, then recoloured by every
// theme's palette. Mutations know the PNG layout (chunks and their checksums, the header's
// fields, stored zlib streams of raw scanlines), so they reach past the signature and checksum
// checks into the header and pixel decoding; plain byte damage covers the rest. While decoding,
// the heap is watched: no request may exceed what the largest accepted image needs.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/desktop/QtImageDecoder.h"
#include "tests/reliability/AllocationTracker.h"
#include "tests/reliability/FuzzChecks.h"
#include "tests/reliability/Reliability.h"

namespace swishy::reliability {
namespace {

// ---- PNG building blocks ---------------------------------------------------------------------

std::uint32_t crc32(const std::string& bytes) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::uint32_t readBe32(const std::string& s, std::size_t at) {
    return (std::uint32_t(std::uint8_t(s[at])) << 24) | (std::uint32_t(std::uint8_t(s[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint32_t(std::uint8_t(s[at + 3]));
}

const std::string kSignature = "\x89PNG\r\n\x1a\n";

struct Chunk {
    std::string type;  // four letters
    std::string data;
    bool goodCrc = true;
};

// Splits a PNG into chunks; whatever does not parse ends the list.
std::vector<Chunk> chunks(const std::string& png) {
    std::vector<Chunk> out;
    std::size_t at = kSignature.size();
    while (at + 12 <= png.size()) {
        const std::uint32_t length = readBe32(png, at);
        if (length > png.size() - at - 12) break;
        out.push_back({png.substr(at + 4, 4), png.substr(at + 8, length)});
        at += 12 + length;
    }
    return out;
}

std::string assemble(const std::vector<Chunk>& list) {
    std::string png = kSignature;
    for (const Chunk& c : list) {
        png += be32(static_cast<std::uint32_t>(c.data.size())) + c.type + c.data;
        const std::uint32_t crc = crc32(c.type + c.data);
        png += be32(c.goodCrc ? crc : crc ^ 0x5A5A5A5Au);
    }
    return png;
}

// A zlib stream of stored (uncompressed) blocks around `raw`.
std::string storedZlib(const std::string& raw) {
    std::string z = "\x78\x01";
    std::size_t at = 0;
    do {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + n == raw.size();
        z += static_cast<char>(last ? 1 : 0);
        z += static_cast<char>(n & 0xFF);
        z += static_cast<char>(n >> 8);
        z += static_cast<char>(~n & 0xFF);
        z += static_cast<char>((~n >> 8) & 0xFF);
        z += raw.substr(at, n);
        at += n;
    } while (at < raw.size());
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    return z + be32((b << 16) | a);
}

std::string encode(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Small seed images in every PNG colour type and depth Qt writes, plus the program's textures.
std::vector<std::string> seedImages() {
    std::vector<std::string> seeds;
    const std::array<QImage::Format, 7> formats = {QImage::Format_ARGB32,     QImage::Format_RGB32,
                                                   QImage::Format_Grayscale8, QImage::Format_Indexed8,
                                                   QImage::Format_RGBA64,     QImage::Format_Grayscale16,
                                                   QImage::Format_Mono};
    const std::array<QSize, 3> sizes = {QSize(1, 1), QSize(7, 3), QSize(16, 16)};
    for (QImage::Format f : formats) {
        for (QSize s : sizes) {
            QImage argb(s, QImage::Format_ARGB32);
            for (int y = 0; y < s.height(); ++y)
                for (int x = 0; x < s.width(); ++x)
                    argb.setPixel(x, y, qRgba((x * 53) & 255, (y * 91) & 255, (x * y * 17) & 255, (x + y) * 40 & 255));
            seeds.push_back(encode(argb.convertToFormat(f)));
        }
    }
    for (const char* name : {"ball-sor.png", "rim-sor.png"}) {
        const std::string bytes = readFile(std::filesystem::path(SWISHY_RESOURCES_DIR) / name);
        if (!bytes.empty()) seeds.push_back(bytes);
    }
    return seeds;
}

// ---- Mutations -------------------------------------------------------------------------------

const std::vector<std::uint32_t>& interestingSides() {
    static const std::vector<std::uint32_t> v = {0,    1,     2,         3,          255,        4095,       4096,
                                                 4097, 8192,  65535,     65536,      0x7FFFFFFF, 0x80000000, 0xFFFFFFFF,
                                                 16,   1000, 100000000};
    return v;
}

void setBe32(std::string& s, std::size_t at, std::uint32_t v) {
    if (s.size() < at + 4) s.resize(at + 4, '\0');
    const std::string b = be32(v);
    s.replace(at, 4, b);
}

// Random raw scanlines for the header's size (or a wrong amount), each with a filter byte.
std::string rawScanlines(Rng& rng, const std::string& ihdr) {
    std::uint64_t w = 1, h = 1, bitsPerPixel = 32;
    if (ihdr.size() >= 13) {
        w = readBe32(ihdr, 0);
        h = readBe32(ihdr, 4);
        const int depth = std::uint8_t(ihdr[8]);
        const int channels = std::array<int, 7>{1, 0, 3, 1, 2, 0, 4}[std::min<int>(6, std::uint8_t(ihdr[9]))];
        bitsPerPixel = static_cast<std::uint64_t>(std::max(1, depth) * std::max(1, channels));
    }
    std::uint64_t want = h * (1 + (w * bitsPerPixel + 7) / 8);
    if (rng.chance(0.3)) want = static_cast<std::uint64_t>(rng.between(0, 2 * std::min<std::uint64_t>(want, 4096) + 8));
    want = std::min<std::uint64_t>(want, 1 << 20);  // a stored stream of at most a megabyte
    std::string raw(want, '\0');
    const std::uint64_t row = std::max<std::uint64_t>(1, want / std::max<std::uint64_t>(1, h));
    for (std::uint64_t i = 0; i < want; ++i)
        raw[i] = static_cast<char>(i % row == 0 ? (rng.chance(0.9) ? rng.between(0, 4) : rng.byte()) : rng.byte());
    return raw;
}

std::string mutatePng(Rng& rng, const std::string& seed) {
    std::vector<Chunk> list = chunks(seed);
    const int rounds = static_cast<int>(rng.between(1, 4));
    for (int r = 0; r < rounds && !list.empty(); ++r) {
        Chunk* ihdr = list[0].type == "IHDR" ? &list[0] : nullptr;
        switch (rng.between(0, 9)) {
        case 0:  // the header's width or height
            if (ihdr) setBe32(ihdr->data, rng.chance(0.5) ? 0 : 4, rng.pick(interestingSides()));
            break;
        case 1:  // depth, colour type, compression, filter or interlace method
            if (ihdr) {
                static const std::vector<int> values = {0, 1, 2, 3, 4, 6, 8, 16, 255};
                const std::size_t field = static_cast<std::size_t>(rng.between(8, 12));
                if (ihdr->data.size() > field) ihdr->data[field] = static_cast<char>(rng.pick(values));
            }
            break;
        case 2: {  // replace the pixel data with raw scanlines for the header's size
            std::vector<Chunk> kept;
            for (Chunk& c : list)
                if (c.type != "IDAT") kept.push_back(c);
            const std::string z = storedZlib(rawScanlines(rng, ihdr ? ihdr->data : std::string()));
            auto end = std::find_if(kept.begin(), kept.end(), [](const Chunk& c) { return c.type == "IEND"; });
            // Sometimes split over several IDAT chunks.
            std::vector<Chunk> idats;
            const std::size_t parts = static_cast<std::size_t>(rng.between(1, 3));
            for (std::size_t p = 0; p < parts; ++p)
                idats.push_back({"IDAT", z.substr(p * z.size() / parts, (p + 1) * z.size() / parts - p * z.size() / parts)});
            kept.insert(end, idats.begin(), idats.end());
            list = std::move(kept);
            break;
        }
        case 3:  // drop a chunk
            list.erase(list.begin() + rng.index(list.size()));
            break;
        case 4:  // repeat a chunk
            list.insert(list.begin() + rng.index(list.size()), list[rng.index(list.size())]);
            break;
        case 5: {  // an ancillary or unknown chunk with random contents
            static const std::vector<std::string> types = {"tEXt", "zTXt", "iTXt", "iCCP", "gAMA", "sRGB", "pHYs",
                                                           "tRNS", "PLTE", "sBIT", "bKGD", "cHRM", "acTL", "abCd"};
            std::string data(static_cast<std::size_t>(rng.between(0, 800)), '\0');
            for (char& c : data) c = static_cast<char>(rng.byte());
            list.insert(list.begin() + rng.between(list.size() > 1 ? 1 : 0, list.size()), Chunk{rng.pick(types), data});
            break;
        }
        case 6:  // cut a chunk's data short
        {
            Chunk& c = list[rng.index(list.size())];
            if (!c.data.empty()) c.data.resize(static_cast<std::size_t>(rng.between(0, c.data.size() - 1)));
            break;
        }
        case 7:  // a broken checksum
            list[rng.index(list.size())].goodCrc = false;
            break;
        default: {  // byte damage inside one chunk's data
            Chunk& c = list[rng.index(list.size())];
            mutateBytes(rng, c.data, {}, static_cast<int>(rng.between(1, 4)));
            break;
        }
        }
    }
    std::string png = assemble(list);
    // Damage across chunk boundaries, checksums and the signature too, now and then.
    if (rng.chance(0.15)) mutateBytes(rng, png, {"IHDR", "IDAT", "IEND", "PLTE", "\x89PNG"}, static_cast<int>(rng.between(1, 4)));
    return png;
}

class ImageFuzz : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.ok()); }
    ScratchDir dir{"swishy-image-fuzz", true};
};

// The heap a decode may use: the largest accepted image at 16 bits per channel (the reader's
// own allocation limit), plus slack for the reader's bookkeeping.
constexpr std::size_t kSide = platform::QtImageDecoder::maxSide;
constexpr std::size_t kLargestRequest = kSide * kSide * 8 + (1 << 20);
// Decoded image, its premultiplied copy and the bitmap at once.
constexpr long long kPeakHeld = static_cast<long long>(kSide * kSide * (8 + 4 + 4) + (8 << 20));

TEST_F(ImageFuzz, MutatedPngsDecodeSafelyAndRecolour) {
    const std::uint64_t seed = seedOr(0x9a11e7);
    const long long cases = caseCount(15000, 1000000);
    Rng rng(seed);
    const std::vector<std::string> seeds = seedImages();
    ASSERT_GE(seeds.size(), 20u);
    const std::vector<Palette> palettes = standardPalettes();
    const bool tracking = allocationTrackingAvailable();

    long long decodedCount = 0;
    std::size_t largestSeen = 0;
    long long peakSeen = 0;
    QuietStderr quiet;
    for (long long i = 0; i < cases; ++i) {
        const std::string png = mutatePng(rng, rng.pick(seeds));
        if (tracking) startAllocationWatch();
        bool decoded = false;
        const std::string problem = checkImageFile(png, dir.path(), palettes, &decoded);
        const AllocationStats stats = tracking ? stopAllocationWatch() : AllocationStats{};
        ASSERT_EQ(problem, "") << "case " << i << " of seed " << seed;
        decodedCount += decoded;
        largestSeen = std::max(largestSeen, stats.largest);
        peakSeen = std::max(peakSeen, stats.peak);
        ASSERT_LE(stats.largest, kLargestRequest) << "case " << i << " of seed " << seed;
        // The peak covers the recolouring too: one more image-sized copy per palette at most.
        ASSERT_LE(stats.peak, kPeakHeld + static_cast<long long>(kSide * kSide * 4)) << "case " << i << " of seed " << seed;
    }
    // The mutations must leave enough decodable images for the palette checks to mean something.
    EXPECT_GT(decodedCount, cases / 20);
    std::printf("[ image fuzz ] %lld cases, %lld decoded, largest request %zu bytes, peak held %lld bytes%s\n", cases,
                decodedCount, largestSeen, peakSeen, tracking ? "" : " (heap not watched in this build)");
}

// Headers that claim every awkward size, each with scanlines to match where that is possible:
// oversized claims are refused before anything of their size is allocated.
TEST_F(ImageFuzz, ClaimedSizesNeverOverAllocate) {
    if (!allocationTrackingAvailable()) GTEST_SKIP() << "the heap cannot be watched in this build";
    Rng rng(seedOr(0x512e));
    QImage base(4, 4, QImage::Format_ARGB32);
    base.fill(qRgba(10, 200, 30, 128));
    const std::string seed = encode(base);
    QuietStderr quiet;
    for (std::uint32_t w : interestingSides()) {
        for (std::uint32_t h : {1u, 4096u, 4097u, 65535u, 0x7FFFFFFFu}) {
            for (int colourType : {0, 2, 6}) {
                std::vector<Chunk> list = chunks(seed);
                ASSERT_EQ(list[0].type, "IHDR");
                setBe32(list[0].data, 0, w);
                setBe32(list[0].data, 4, h);
                list[0].data[8] = static_cast<char>(colourType == 6 ? 16 : 8);
                list[0].data[9] = static_cast<char>(colourType);
                std::vector<Chunk> kept = {list[0], Chunk{"IDAT", storedZlib(rawScanlines(rng, list[0].data))},
                                           Chunk{"IEND", ""}};
                startAllocationWatch();
                bool decoded = false;
                const std::string problem = checkImageFile(assemble(kept), dir.path(), {}, &decoded);
                const AllocationStats stats = stopAllocationWatch();
                EXPECT_EQ(problem, "") << w << "x" << h;
                EXPECT_LE(stats.largest, kLargestRequest) << w << "x" << h << " colour type " << colourType;
                if (w > kSide || h > kSide || w == 0 || h == 0) {
                    EXPECT_FALSE(decoded) << w << "x" << h;
                    // Refused from the header: nothing near the claimed size was ever requested.
                    EXPECT_LT(stats.largest, std::size_t{1} << 24) << w << "x" << h << " colour type " << colourType;
                }
            }
        }
    }
}

}  // namespace
}  // namespace swishy::reliability
