#pragma once
// A PNG written with libpng's own row writer, one row at a time from `rowAt(y)`: a picture far
// larger than a test wants to hold in memory costs only its file, and interlaced files, which
// the product's encoder never writes, can be made too.

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace gs::test {

// Chunks that say how a picture's values are to be read: an embedded ICC profile (iCCP) and a
// file gamma (gAMA); each left out while empty or 0.
struct PngColourChunks {
    std::vector<std::uint8_t> iccProfile;
    double fileGamma = 0;
};

// `colourType` is PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGBA or PNG_COLOR_TYPE_GRAY, 8 bits per
// channel; Adam7 when `interlaced`. False when the file cannot be written.
inline bool writePngRows(const std::string& path, int width, int height, int colourType, bool interlaced,
                         const std::function<const std::uint8_t*(int y)>& rowAt, const PngColourChunks& colour = {})
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (colour.fileGamma > 0) png_set_gAMA(png, info, colour.fileGamma);
    if (!colour.iccProfile.empty())
        png_set_iCCP(png, info, "embedded", PNG_COMPRESSION_TYPE_BASE, colour.iccProfile.data(),
                     static_cast<png_uint_32>(colour.iccProfile.size()));
    png_write_info(png, info);
    const int passes = interlaced ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < height; ++y) png_write_row(png, rowAt(y));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

}  // namespace gs::test
