// Decoding PNG skin images: every input form arrives as straight RGBA, and files that are
// not valid PNGs or are too large are refused with one line before anything is allocated.
#include "platform/graphics/ImageIO.h"

#include "tests/support/GS_TestSupport.h"
#include "tests/support/PngRowWriter.h"
#include "tests/support/TestColourProfile.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using gs::plat::imageio::DecodeLimits;
using gs::plat::imageio::decodePNG;
using Bytes = std::vector<std::uint8_t>;

// Encodes pixels of a libpng format with libpng's own writer.
Bytes encode(int width, int height, std::uint32_t format, const void* pixels, const void* colourMap = nullptr, int mapEntries = 0)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    image.colormap_entries = static_cast<png_uint_32>(mapEntries);
    png_alloc_size_t size = 0;
    EXPECT_NE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, colourMap), 0) << image.message;
    Bytes bytes(size);
    EXPECT_NE(png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, 0, colourMap), 0) << image.message;
    bytes.resize(size);
    return bytes;
}

Bytes opaqueRGBA(int width, int height)
{
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4, 0x80);
    for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    return encode(width, height, PNG_FORMAT_RGBA, pixels.data());
}

// The offset of the first chunk of `type` (its length field), or the file's size.
std::size_t findChunk(const Bytes& png, const char* type)
{
    std::size_t at = 8;
    while (at + 8 <= png.size()) {
        const std::uint32_t length = (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
        if (std::memcmp(&png[at + 4], type, 4) == 0) return at;
        at += 12 + length;
    }
    return png.size();
}

void putU32(Bytes& png, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// Rewrites the chunk's checksum so that the chunk is well formed again after an edit.
void fixChecksum(Bytes& png, std::size_t chunk)
{
    const std::uint32_t length = (png[chunk] << 24) | (png[chunk + 1] << 16) | (png[chunk + 2] << 8) | png[chunk + 3];
    const uLong crc = crc32(0, &png[chunk + 4], 4 + length);
    putU32(png, chunk + 8 + length, static_cast<std::uint32_t>(crc));
}

Bytes withDeclaredSize(Bytes png, std::uint32_t width, std::uint32_t height)
{
    const std::size_t header = findChunk(png, "IHDR");
    putU32(png, header + 8, width);
    putU32(png, header + 12, height);
    fixChecksum(png, header);
    return png;
}

struct Decoded {
    std::optional<gs::plat::imageio::DecodedImage> image;
    std::string log;
};

Decoded decodeCapturing(const std::string& path, const DecodeLimits& limits = {})
{
    testing::internal::CaptureStderr();
    Decoded result{decodePNG(path, limits), {}};
    result.log = testing::internal::GetCapturedStderr();
    return result;
}

std::vector<std::uint8_t> pixelsOf(const gs::plat::imageio::DecodedImage& image)
{
    return {image.rgba.get(), image.rgba.get() + std::size_t(image.width) * image.height * 4};
}

}  // namespace

TEST(DecodePNG, EveryStoredFormArrivesAsStraightRGBA)
{
    const std::uint8_t rgba[] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40};
    const std::uint8_t rgb[] = {255, 0, 0, 1, 2, 3};
    const std::uint8_t grey[] = {0, 77, 255};
    const std::uint8_t greyAlpha[] = {200, 255, 90, 0};
    const std::uint8_t map[] = {10, 20, 30, 255, 40, 50, 60, 128};
    const std::uint8_t indices[] = {1, 0, 1};
    const std::uint16_t wide[] = {0, 0, 0, 65535, 65535, 65535, 65535, 65535};
    struct Case {
        const char* why;
        Bytes png;
        int width;
        std::vector<std::uint8_t> expected;
    };
    const Case cases[] = {
        {"RGBA keeps straight colour under partial and zero alpha", encode(2, 2, PNG_FORMAT_RGBA, rgba), 2,
         {rgba, rgba + sizeof rgba}},
        {"RGB gains opaque alpha", encode(2, 1, PNG_FORMAT_RGB, rgb), 2, {255, 0, 0, 255, 1, 2, 3, 255}},
        {"grey spreads to three channels", encode(3, 1, PNG_FORMAT_GRAY, grey), 3, {0, 0, 0, 255, 77, 77, 77, 255, 255, 255, 255, 255}},
        {"grey with alpha keeps its alpha", encode(2, 1, PNG_FORMAT_GA, greyAlpha), 2, {200, 200, 200, 255, 90, 90, 90, 0}},
        {"palette with transparency entries", encode(3, 1, PNG_FORMAT_RGBA_COLORMAP, indices, map, 2), 3,
         {40, 50, 60, 128, 10, 20, 30, 255, 40, 50, 60, 128}},
        {"16-bit channels reduce to 8", encode(2, 1, PNG_FORMAT_LINEAR_RGB_ALPHA, wide), 2, {0, 0, 0, 255, 255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        const Decoded decoded = decodeCapturing(gs::test::writeTempFile(c.png, "form.png").string());
        ASSERT_TRUE(decoded.image) << c.why << ": " << decoded.log;
        EXPECT_EQ(decoded.image->width, c.width) << c.why;
        EXPECT_EQ(decoded.image->height, static_cast<int>(c.expected.size() / 4 / c.width)) << c.why;
        EXPECT_EQ(pixelsOf(*decoded.image), c.expected) << c.why;
        EXPECT_EQ(decoded.log, "") << c.why;
    }
}

TEST(DecodePNG, SizesAreJudgedAgainstTheLimitsBeforeDecoding)
{
    struct Case {
        const char* why;
        int width, height;
        DecodeLimits limits;
        bool accepted;
    };
    const Case cases[] = {
        {"a side at the limit", 8, 1, {8, 1000}, true},
        {"a side one beyond", 9, 1, {8, 1000}, false},
        {"height counts as a side", 1, 9, {8, 1000}, false},
        {"bytes at the limit", 5, 5, {100, 100}, true},
        {"bytes one row beyond", 5, 6, {100, 100}, false},
    };
    for (const Case& c : cases) {
        const std::string path = gs::test::writeTempFile(opaqueRGBA(c.width, c.height), "limits.png").string();
        const Decoded decoded = decodeCapturing(path, c.limits);
        EXPECT_EQ(decoded.image.has_value(), c.accepted) << c.why;
        if (!c.accepted) {
            const std::string size = std::to_string(c.width) + " x " + std::to_string(c.height);
            EXPECT_EQ(decoded.log, "PNG '" + path + "' refused: declared size " + size + " is beyond the limits\n") << c.why;
        }
    }
}

TEST(DecodePNG, MalformedFilesAreRefusedWithOneLine)
{
    const Bytes good = opaqueRGBA(16, 16);
    const std::size_t idat = findChunk(good, "IDAT");
    const std::size_t idatLength = (good[idat] << 24) | (good[idat + 1] << 16) | (good[idat + 2] << 8) | good[idat + 3];
    auto cut = [&](std::size_t size) { return Bytes(good.begin(), good.begin() + static_cast<long>(size)); };
    auto flip = [&](std::size_t at, bool fix) {
        Bytes bad = good;
        bad[at] ^= 0x5A;
        if (fix) fixChecksum(bad, at < idat ? findChunk(good, "IHDR") : idat);
        return bad;
    };
    struct Case {
        const char* why;
        Bytes bytes;
        const char* reason;  // a part of the line, when the reason matters
    };
    const Case cases[] = {
        {"not a PNG at all", {'h', 'e', 'l', 'l', 'o'}, nullptr},
        {"empty file", {}, nullptr},
        {"signature only", cut(8), nullptr},
        {"cut inside the header", cut(20), nullptr},
        {"cut after the header", cut(33), nullptr},
        {"cut inside the pixel data", cut(idat + 8 + idatLength / 2), nullptr},
        {"header checksum broken", flip(8 + 8 + 2, false), nullptr},
        {"pixel data checksum broken", flip(idat + 8 + idatLength + 1, false), nullptr},
        {"pixel data not deflate (checksum fixed)", flip(idat + 8, true), nullptr},
        {"declared width beyond 16384", withDeclaredSize(good, 16385, 1), "declared size 16385 x 1"},
        {"declared size beyond 256 MB", withDeclaredSize(good, 16384, 4097), "declared size 16384 x 4097"},
        {"declared width zero", withDeclaredSize(good, 0, 16), nullptr},
        {"declared width 2^31 - 1", withDeclaredSize(good, 0x7FFFFFFF, 0x7FFFFFFF), nullptr},
    };
    for (const Case& c : cases) {
        const std::string path = gs::test::writeTempFile(c.bytes, "bad.png").string();
        const Decoded decoded = decodeCapturing(path);
        EXPECT_FALSE(decoded.image) << c.why;
        const std::string head = "PNG '" + path + "' refused: ";
        EXPECT_EQ(decoded.log.rfind(head, 0), 0u) << c.why << ": " << decoded.log;
        EXPECT_EQ(std::count(decoded.log.begin(), decoded.log.end(), '\n'), 1) << c.why << ": " << decoded.log;
        if (c.reason != nullptr) {
            EXPECT_NE(decoded.log.find(c.reason), std::string::npos) << c.why << ": " << decoded.log;
        }
    }
}

TEST(DecodePNG, MissingFilesFoldersAndPipesAreRefused)
{
    const std::filesystem::path folder = gs::test::makeTempDir("png-folder");
    const std::string pipe = (folder / "pipe.png").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);  // opening it would wait for a writer
    for (const std::string& path : {(folder / "absent.png").string(), folder.string(), pipe}) {
        const Decoded decoded = decodeCapturing(path);
        EXPECT_FALSE(decoded.image) << path;
        EXPECT_EQ(decoded.log.rfind("PNG '" + path + "' refused: ", 0), 0u) << decoded.log;
    }
}

TEST(DecodePNG, ReadsBackWhatTheEncoderWrote)
{
    // Premultiplied pixels go out straight and come back straight.
    const std::uint8_t premultiplied[] = {255, 0, 0, 255, 64, 32, 0, 128, 0, 0, 0, 0, 1, 2, 3, 255};
    const std::string path = (gs::test::makeTempDir("png-round") / "round.png").string();
    std::string error;
    ASSERT_TRUE(gs::plat::imageio::encodePNG(path, 2, 2, premultiplied, true, &error)) << error;
    const Decoded decoded = decodeCapturing(path);
    ASSERT_TRUE(decoded.image) << decoded.log;
    EXPECT_EQ(pixelsOf(*decoded.image), (std::vector<std::uint8_t>{255, 0, 0, 255, 128, 64, 0, 128, 0, 0, 0, 0, 1, 2, 3, 255}));
}

namespace {

// A file written with libpng's row writer: 8-bit RGBA, Adam7-interlaced when asked.
Bytes writeRows(int width, int height, const std::vector<std::uint8_t>& rgba, bool interlaced)
{
    const std::string path = gs::test::writeTempFile({}, interlaced ? "adam7.png" : "rows.png").string();
    EXPECT_TRUE(gs::test::writePngRows(path, width, height, PNG_COLOR_TYPE_RGBA, interlaced, [&](int y) {
        return &rgba[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4];
    }));
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// A picture read a row per step comes out exactly as a whole read, interlaced ones included
// (their later passes fill in the rows an earlier pass left partly empty).
TEST(PngRowReader, StepsGiveTheWholePicture)
{
    constexpr int kWidth = 13, kHeight = 11;
    std::vector<std::uint8_t> rgba(std::size_t(kWidth) * kHeight * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 7 + i / 4);
    for (const bool interlaced : {false, true}) {
        const std::string path = gs::test::writeTempFile(writeRows(kWidth, kHeight, rgba, interlaced), "steps.png").string();
        gs::plat::imageio::PngRowReader reader;
        std::string reason;
        ASSERT_TRUE(reader.open(path, {}, &reason)) << reason;
        ASSERT_EQ(reader.width(), kWidth);
        ASSERT_EQ(reader.height(), kHeight);
        std::vector<std::uint8_t> out(rgba.size());
        int steps = 0;
        gs::plat::imageio::PngRowReader::Progress progress;
        do {
            ++steps;
            progress = reader.readRows(out.data(), [] { return false; }, &reason);
        } while (progress == gs::plat::imageio::PngRowReader::Progress::more && steps < 1000);
        EXPECT_EQ(progress, gs::plat::imageio::PngRowReader::Progress::done) << reason;
        EXPECT_EQ(steps, interlaced ? 7 * kHeight : kHeight) << "interlaced " << interlaced;
        EXPECT_EQ(out, rgba) << "interlaced " << interlaced;
    }
}

// A colour picture with a profile of its own hands the profile over and keeps the values it
// stores, which that profile describes: here a gAMA of 1.0 beside the profile, which in a
// picture without one makes stored 128 (linear light) 186 (libpng's sRGB encoding, a power of
// 1 / 2.2). A grey picture's profile is not handed over.
TEST(PngRowReader, APictureWithItsOwnProfileKeepsItsValues)
{
    const std::vector<std::uint8_t> profile = gs::test::linearScreenProfile("Picture Profile");
    const std::uint8_t row[4] = {128, 128, 128, 255};
    const struct {
        const char* why;
        int colourType;
        gs::test::PngColourChunks chunks;
        std::size_t profileBytes;
        std::uint8_t value;
    } cases[] = {
        {"linear values with a profile", PNG_COLOR_TYPE_RGBA, {profile, 1.0}, profile.size(), 128},
        {"linear values without one", PNG_COLOR_TYPE_RGBA, {{}, 1.0}, 0, 186},
        {"plain sRGB", PNG_COLOR_TYPE_RGBA, {}, 0, 128},
        {"grey with a grey profile", PNG_COLOR_TYPE_GRAY, {gs::test::greyProfile(), 0}, 0, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string path = (gs::test::makeTempDir("png-profile") / "picture.png").string();
        ASSERT_TRUE(gs::test::writePngRows(path, 1, 1, c.colourType, false, [&](int) { return row; }, c.chunks));
        gs::plat::imageio::PngRowReader reader;
        std::string reason;
        ASSERT_TRUE(reader.open(path, {}, &reason)) << reason;
        EXPECT_EQ(reader.iccProfile().size(), c.profileBytes);
        std::uint8_t out[4] = {};
        ASSERT_EQ(reader.readRows(out, [] { return true; }, &reason), gs::plat::imageio::PngRowReader::Progress::done);
        EXPECT_NEAR(out[0], c.value, 1);
        EXPECT_EQ(out[3], 255);
    }
}
