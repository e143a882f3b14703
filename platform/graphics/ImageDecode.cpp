#include "platform/graphics/ImageIO.h"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <new>

namespace gs::plat::imageio {

namespace {

void refuse(const std::string& path, const char* reason)
{
    std::fprintf(stderr, "PNG '%s' refused: %s\n", path.c_str(), reason);
}

// Frees libpng's state on every path out of the decoder.
struct ImageGuard {
    png_image& image;
    ~ImageGuard() { png_image_free(&image); }
};

}  // namespace

std::optional<DecodedImage> decodePNG(const std::string& path, const DecodeLimits& limits)
{
    // Opening a pipe or a device would wait for a writer that may never come.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        refuse(path, error ? error.message().c_str() : "not a regular file");
        return std::nullopt;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ImageGuard guard{image};
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        refuse(path, image.message);
        return std::nullopt;
    }

    // The header is all that has been read so far: judge the declared size before a single
    // pixel is allocated, in 64 bits so that no product can wrap.
    const std::uint64_t width = image.width;
    const std::uint64_t height = image.height;
    const std::uint64_t bytes = width * height * 4;
    if (width == 0 || height == 0 || width > std::uint64_t(limits.maxSide) || height > std::uint64_t(limits.maxSide) ||
        bytes > limits.maxBytes) {
        char reason[128];
        std::snprintf(reason, sizeof reason, "declared size %llu x %llu is beyond the limits", static_cast<unsigned long long>(width),
                      static_cast<unsigned long long>(height));
        refuse(path, reason);
        return std::nullopt;
    }

    image.format = PNG_FORMAT_RGBA;
    DecodedImage decoded;
    decoded.width = static_cast<int>(width);
    decoded.height = static_cast<int>(height);
    decoded.rgba.reset(new (std::nothrow) std::uint8_t[bytes]);
    if (!decoded.rgba) {
        refuse(path, "out of memory for the pixels");
        return std::nullopt;
    }
    if (png_image_finish_read(&image, nullptr, decoded.rgba.get(), static_cast<png_int_32>(width * 4), nullptr) == 0) {
        refuse(path, image.message);
        return std::nullopt;
    }
    return decoded;
}

}  // namespace gs::plat::imageio
