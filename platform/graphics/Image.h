#pragma once
// Images the raster core draws: RGBA pixels (red first, rows top to bottom) held by their
// owner and handed back through a release callback when the last user lets go, or copied
// out of a bitmap context. Drawn with nearest sampling when interpolation is off, bilinear
// when it is on.
//
// THREADS: an Image is immutable once made; any thread. The release callback runs on the
// thread that lets go of the last reference.

#include "platform/graphics/ColourSpace.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace gs::plat::graphics {

class Image {
public:
    enum class Alpha {
        premultipliedLast,  // the fourth byte is alpha and the colour is premultiplied by it
        last,               // the fourth byte is alpha, the colour straight (a decoded PNG)
        noneSkipLast,       // opaque; the fourth byte is ignored
    };

    // An image over `pixels` (`rowBytes` per row, at least width × 4), which stay valid until
    // `release` runs. Null (with `release` run at once) for missing pixels or a bad size.
    static std::shared_ptr<const Image> wrap(const std::uint8_t* pixels, int width, int height, int rowBytes, Alpha alpha,
                                             bool interpolate, std::function<void()> release,
                                             std::shared_ptr<const ColourSpace> space = currentColourSpace());

    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    Alpha alpha() const { return alpha_; }
    bool interpolates() const { return interpolate_; }
    const std::shared_ptr<const ColourSpace>& colourSpace() const { return space_; }

    // The premultiplied pixel at (x, y), row 0 at the top; opaque for noneSkipLast.
    // Straight colour is premultiplied here, rounded to the nearest byte.
    void pixel(int x, int y, std::uint8_t out[4]) const
    {
        const std::uint8_t* p = row(y) + static_cast<std::size_t>(x) * 4;
        out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = p[3];
        if (alpha_ == Alpha::noneSkipLast) out[3] = 255;
        if (alpha_ == Alpha::last)
            for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>((out[c] * out[3] + 127) / 255);
    }

    // The stored bytes of row y (row 0 at the top), as wrapped: colour not premultiplied for
    // Alpha::last, the fourth byte not meaningful for Alpha::noneSkipLast.
    const std::uint8_t* row(int y) const { return pixels_ + static_cast<std::size_t>(y) * rowBytes_; }

private:
    Image() = default;
    const std::uint8_t* pixels_ = nullptr;
    int width_ = 0, height_ = 0, rowBytes_ = 0;
    Alpha alpha_ = Alpha::premultipliedLast;
    bool interpolate_ = false;
    std::function<void()> release_;
    std::shared_ptr<const ColourSpace> space_;
};

}  // namespace gs::plat::graphics
