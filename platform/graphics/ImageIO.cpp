#include "platform/graphics/ImageIO.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace gs::plat::imageio {

bool encodePNG(const std::string& path, int width, int height, const std::uint8_t* rgba, bool premultiplied,
               std::string* error)
{
    auto fail = [error](const char* why) {
        if (error) *error = why;
        return false;
    };
    if (rgba == nullptr) return fail("no pixels");
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return fail("bad size");
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    std::vector<std::uint8_t> straight;
    const std::uint8_t* source = rgba;
    if (premultiplied) {
        straight.assign(rgba, rgba + bytes);
        for (std::size_t i = 0; i < bytes; i += 4) {
            const int a = straight[i + 3];
            for (int c = 0; c < 3; ++c)
                straight[i + c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255, (straight[i + c] * 255 + a / 2) / a));
        }
        source = straight.data();
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    const int ok = png_image_write_to_file(&image, path.c_str(), 0, source, width * 4, nullptr);
    if (!ok) {
        if (error) *error = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

}  // namespace gs::plat::imageio
