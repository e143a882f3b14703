#include "platform/graphics/Image.h"

#include "platform/graphics/PixelKernels.h"
#include "platform/graphics/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace gs::plat::graphics {

std::shared_ptr<const Image> Image::wrap(const std::uint8_t* pixels, int width, int height, int rowBytes, Alpha alpha,
                                         bool interpolate, std::function<void()> release, std::shared_ptr<const ColourSpace> space)
{
    if (pixels == nullptr || width <= 0 || height <= 0 || width > 16384 || height > 16384 || rowBytes / 4 < width) {
        if (release) release();
        return nullptr;
    }
    std::shared_ptr<Image> image(new Image());
    image->pixels_ = pixels;
    image->width_ = width;
    image->height_ = height;
    image->rowBytes_ = rowBytes;
    image->alpha_ = alpha;
    image->interpolate_ = interpolate;
    image->release_ = std::move(release);
    image->space_ = space ? std::move(space) : ColourSpace::deviceRGB();
    return image;
}

Image::~Image()
{
    if (release_) release_();
}

namespace {

// The image's premultiplied colour at (u, v) in image pixels (row 0 at the top).
void sample(const Image& image, double u, double v, float out[4])
{
    std::uint8_t p[4];
    if (!image.interpolates()) {
        image.pixel(std::clamp(static_cast<int>(u), 0, image.width() - 1), std::clamp(static_cast<int>(v), 0, image.height() - 1), p);
        for (int c = 0; c < 4; ++c) out[c] = p[c];
        return;
    }
    // Bilinear between the four nearest pixel centres, the edges held.
    const double fx = u - 0.5, fy = v - 0.5;
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const float wx = static_cast<float>(fx - x0), wy = static_cast<float>(fy - y0);
    const int xa = std::clamp(x0, 0, image.width() - 1), xb = std::clamp(x0 + 1, 0, image.width() - 1);
    const int ya = std::clamp(y0, 0, image.height() - 1), yb = std::clamp(y0 + 1, 0, image.height() - 1);
    std::uint8_t p00[4], p10[4], p01[4], p11[4];
    image.pixel(xa, ya, p00);
    image.pixel(xb, ya, p10);
    image.pixel(xa, yb, p01);
    image.pixel(xb, yb, p11);
    for (int c = 0; c < 4; ++c)
        out[c] = (p00[c] * (1 - wx) + p10[c] * wx) * (1 - wy) + (p01[c] * (1 - wx) + p11[c] * wx) * wy;
}

}  // namespace

void Context::drawImage(const Rect& rect, const Image& image)
{
    if (state_.pieces != nullptr) {
        throughEachPiece([&] { drawImage(rect, image); });
        return;
    }
    const std::optional<Affine> inverse = state_.ctm.inverted();
    if (!inverse || !(rect.width > 0) || !(rect.height > 0) || !std::isfinite(rect.x) || !std::isfinite(rect.y) ||
        !std::isfinite(rect.width) || !std::isfinite(rect.height))
        return;
    // Only the pixels the transformed rectangle can reach, inside the clip.
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (const Point corner : {Point{rect.x, rect.y}, Point{rect.x + rect.width, rect.y}, Point{rect.x, rect.y + rect.height},
                               Point{rect.x + rect.width, rect.y + rect.height}}) {
        const Point d = state_.ctm.apply(corner);
        minX = std::min(minX, d.x), maxX = std::max(maxX, d.x), minY = std::min(minY, d.y), maxY = std::max(maxY, d.y);
    }
    if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) || !std::isfinite(maxY)) return;
    const int x0 = static_cast<int>(std::max<double>(state_.clipX0, std::floor(minX)));
    const int x1 = static_cast<int>(std::min<double>(state_.clipX1, std::ceil(maxX)));
    const int y0 = static_cast<int>(std::max<double>(state_.clipY0, std::floor(minY)));
    const int y1 = static_cast<int>(std::min<double>(state_.clipY1, std::ceil(maxY)));
    const double alpha = std::clamp(state_.alpha, 0.0, 1.0);
    const ClipMask* mask = state_.mask.get();
    const int mode = state_.blendMode;
    // Image coordinates are affine in the device x of a row: step them instead of mapping
    // every pixel centre back through the inverse transform.
    const double uPerX = inverse->a / rect.width * image.width();
    const double vPerX = -inverse->b / rect.height * image.height();
    bool columnsReady = false;
    // Nearest sampling at full alpha: the source is the image pixel with colour held at its
    // alpha, as the general loop below computes it, without the float round trip; a
    // transparent one is skipped there too.
    auto putNearest = [&image](std::uint8_t* px, int ix, int iy) {
        std::uint8_t p[4];
        image.pixel(ix, iy, p);
        if (p[3] != 0) sourceOver(px, std::min(p[0], p[3]), std::min(p[1], p[3]), std::min(p[2], p[3]), p[3]);
    };
    for (int y = y0; y < y1; ++y) {
        const Point start = inverse->apply({x0 + 0.5, y + 0.5});
        double u = (start.x - rect.x) / rect.width * image.width();
        double v = (rect.y + rect.height - start.y) / rect.height * image.height();
        std::uint8_t* d = pixels_ + static_cast<std::size_t>(y) * rowBytes_ + static_cast<std::size_t>(x0) * 4;
        if (!image.interpolates() && mode <= 1 && mask == nullptr && alpha == 1 && uPerX == 1 && vPerX == 0 && v >= 0 &&
            v < image.height()) {
            // One image pixel per device pixel along the row (an image drawn at its own size):
            // no sampling, only the pixels the row crosses.
            const int first = std::max(0, static_cast<int>(std::ceil(-u)));
            const int last = std::min(x1 - x0, static_cast<int>(std::ceil(image.width() - u)));
            const int iy = static_cast<int>(v);
            for (int i = first; i < last; ++i) {
                std::uint8_t p[4];
                image.pixel(static_cast<int>(u + i), iy, p);
                sourceOver(d + static_cast<std::size_t>(i) * 4, std::min(p[0], p[3]), std::min(p[1], p[3]), std::min(p[2], p[3]), p[3]);
            }
            continue;
        }
        if (!image.interpolates() && mode <= 1 && mask == nullptr && alpha == 1) {
            const int w = image.width(), h = image.height();
            if (vPerX == 0 && inverse->c == 0) {
                // Without rotation every row steps through the same image columns: they are
                // worked out on the first row and read from the table on every other.
                if (!columnsReady) {
                    columnsReady = true;
                    imageColumns_.resize(static_cast<std::size_t>(x1 - x0));
                    double uc = u;
                    for (int x = x0; x < x1; ++x, uc += uPerX)
                        imageColumns_[static_cast<std::size_t>(x - x0)] = uc >= 0 && uc < w ? std::min(static_cast<int>(uc), w - 1) : -1;
                }
                if (!(v >= 0 && v < h)) continue;
                const int iy = std::min(static_cast<int>(v), h - 1);
                for (int x = x0; x < x1; ++x, d += 4)
                    if (const int ix = imageColumns_[static_cast<std::size_t>(x - x0)]; ix >= 0) putNearest(d, ix, iy);
                continue;
            }
            for (int x = x0; x < x1; ++x, u += uPerX, v += vPerX, d += 4)
                if (u >= 0 && u < w && v >= 0 && v < h) putNearest(d, std::min(static_cast<int>(u), w - 1), std::min(static_cast<int>(v), h - 1));
            continue;
        }
        for (int x = x0; x < x1; ++x, u += uPerX, v += vPerX, d += 4) {
            if (!(u >= 0 && u < image.width() && v >= 0 && v < image.height())) continue;
            double k = alpha;
            if (mask != nullptr) k *= mask->at(x, y) / 255.0;
            float s[4];
            sample(image, u, v, s);
            // Colour above alpha (pixels that were never premultiplied) is held at alpha, so
            // the blend always meets valid premultiplied data.
            const auto a = static_cast<std::uint8_t>(s[3] * k + 0.5f);
            auto channel = [&](float c) { return std::min(static_cast<std::uint8_t>(c * k + 0.5f), a); };
            const std::uint8_t source[4] = {channel(s[0]), channel(s[1]), channel(s[2]), a};
            if (source[3] == 0 && source[0] == 0 && source[1] == 0 && source[2] == 0) continue;
            if (mode <= 1) {
                sourceOver(d, source[0], source[1], source[2], source[3]);
            } else {
                blendPixel(d, source, mode);
            }
        }
    }
}

std::shared_ptr<const Image> Context::snapshot() const
{
    auto copy = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(width_) * height_ * 4);
    for (int y = 0; y < height_; ++y)
        std::memcpy(copy->data() + static_cast<std::size_t>(y) * width_ * 4, pixels_ + static_cast<std::size_t>(y) * rowBytes_,
                    static_cast<std::size_t>(width_) * 4);
    const std::uint8_t* pixels = copy->data();
    return Image::wrap(pixels, width_, height_, width_ * 4, Image::Alpha::premultipliedLast, true, [copy] {});
}

}  // namespace gs::plat::graphics
