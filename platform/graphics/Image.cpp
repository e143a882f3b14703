#include "platform/graphics/Image.h"

#include "platform/graphics/PixelKernels.h"
#include "platform/graphics/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Blends the sample `s` (premultiplied, 0..255 a channel) through weight `k` into `d`. Colour
// above alpha (pixels that were never premultiplied) is held at alpha, so the blend always
// meets valid premultiplied data; a sample that comes out all zero leaves `d` as it is.
void putSample(std::uint8_t* d, const float s[4], double k, int mode)
{
    const auto a = static_cast<std::uint8_t>(s[3] * k + 0.5f);
    auto channel = [&](float c) { return std::min(static_cast<std::uint8_t>(c * k + 0.5f), a); };
    const std::uint8_t source[4] = {channel(s[0]), channel(s[1]), channel(s[2]), a};
    if (source[3] == 0 && source[0] == 0 && source[1] == 0 && source[2] == 0) return;
    if (mode <= 1) {
        sourceOver(d, source[0], source[1], source[2], source[3]);
    } else {
        blendPixel(d, source, mode);
    }
}

// The pixel at `p` of an image of alpha kind `Kind`, premultiplied as Image::pixel answers
// it, packed with red in the low byte.
template <Image::Alpha Kind>
std::uint32_t premultipliedWord(const std::uint8_t* p)
{
    const std::uint32_t a = Kind == Image::Alpha::noneSkipLast ? 255u : p[3];
    auto colour = [=](std::uint32_t c) { return Kind == Image::Alpha::last ? (c * a + 127) / 255 : c; };
    return colour(p[0]) | colour(p[1]) << 8 | colour(p[2]) << 16 | a << 24;
}

// Calls `body` with the image's alpha kind as a compile-time constant, so that the per-pixel
// loops inside do not ask for it.
template <typename Body>
void withAlphaKind(const Image& image, Body&& body)
{
    using Alpha = Image::Alpha;
    switch (image.alpha()) {
    case Alpha::premultipliedLast: body(std::integral_constant<Alpha, Alpha::premultipliedLast>{}); break;
    case Alpha::last: body(std::integral_constant<Alpha, Alpha::last>{}); break;
    case Alpha::noneSkipLast: body(std::integral_constant<Alpha, Alpha::noneSkipLast>{}); break;
    }
}

// Holds the colour of `count` packed premultiplied pixels at their alpha, as the nearest
// sampling draws them at full alpha.
void holdAtAlpha(std::uint32_t* words, std::size_t count)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i));
        __m128i a = _mm_srli_epi32(w, 24);
        a = _mm_or_si128(a, _mm_slli_epi32(a, 8));
        a = _mm_or_si128(a, _mm_slli_epi32(a, 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(words + i), _mm_min_epu8(w, a));
    }
#endif
    for (; i < count; ++i) {
        const std::uint32_t w = words[i], a = w >> 24;
        words[i] = std::min(w & 255, a) | std::min(w >> 8 & 255, a) << 8 | std::min(w >> 16 & 255, a) << 16 | a << 24;
    }
}

#if defined(__SSE2__)
// The four channels `s` of a bilinear sample through alpha `k`, rounded as putSample rounds
// them: the same float and double operations, lane by lane.
__m128i roundedChannels(__m128 s, double k)
{
    if (k == 1) {
        // trunc(s + 0.5) in double is floor(s) plus one when the fraction is a half or more,
        // which float arithmetic gives exactly (s is not negative).
        const __m128i whole = _mm_cvttps_epi32(s);
        const __m128 fraction = _mm_sub_ps(s, _mm_cvtepi32_ps(whole));
        return _mm_sub_epi32(whole, _mm_castps_si128(_mm_cmpge_ps(fraction, _mm_set1_ps(0.5f))));
    }
    const __m128d scale = _mm_set1_pd(k), half = _mm_set1_pd(0.5);
    const __m128i low = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(s), scale), half));
    const __m128i high = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(s, s)), scale), half));
    return _mm_unpacklo_epi64(low, high);
}

// Rounded channels of pixels packed as 16-bit lanes (one pixel per four lanes), each colour
// held at its pixel's alpha.
__m128i heldAtAlpha(__m128i channels)
{
    return _mm_min_epi16(channels, _mm_shufflehi_epi16(_mm_shufflelo_epi16(channels, 0xFF), 0xFF));
}
#endif

// The bilinear sample between the resampled rows `upper` and `lower` (four floats each) at
// `weight` towards `lower` (`rest` = 1 − weight), through alpha `k`, packed as putSample
// would blend it: the same float and double operations, lane by lane.
std::uint32_t bilinearWord(const float* upper, const float* lower, float rest, float weight, double k)
{
#if defined(__SSE2__)
    const __m128 s = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(upper), _mm_set1_ps(rest)), _mm_mul_ps(_mm_loadu_ps(lower), _mm_set1_ps(weight)));
    const __m128i held = heldAtAlpha(_mm_packs_epi32(roundedChannels(s, k), _mm_setzero_si128()));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(held, held)));
#else
    const float s[4] = {upper[0] * rest + lower[0] * weight, upper[1] * rest + lower[1] * weight,
                        upper[2] * rest + lower[2] * weight, upper[3] * rest + lower[3] * weight};
    const auto a = static_cast<std::uint8_t>(s[3] * k + 0.5f);
    auto channel = [&](float c) { return static_cast<std::uint32_t>(std::min(static_cast<std::uint8_t>(c * k + 0.5f), a)); };
    return channel(s[0]) | channel(s[1]) << 8 | channel(s[2]) << 16 | static_cast<std::uint32_t>(a) << 24;
#endif
}

// bilinearWord for `count` pixels of the resampled rows into `out`, four at a time: their
// channels are rounded and held apart and packed together.
void bilinearWords(const float* upper, const float* lower, float rest, float weight, double k, std::uint32_t* out,
                   std::size_t count)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128 restLanes = _mm_set1_ps(rest), weightLanes = _mm_set1_ps(weight);
    auto rounded = [&](std::size_t p) {
        return roundedChannels(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(upper + 4 * p), restLanes),
                                          _mm_mul_ps(_mm_loadu_ps(lower + 4 * p), weightLanes)),
                               k);
    };
    for (; i + 4 <= count; i += 4) {
        const __m128i first = heldAtAlpha(_mm_packs_epi32(rounded(i), rounded(i + 1)));
        const __m128i second = heldAtAlpha(_mm_packs_epi32(rounded(i + 2), rounded(i + 3)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(first, second));
    }
#endif
    for (; i < count; ++i) out[i] = bilinearWord(upper + 4 * i, lower + 4 * i, rest, weight, k);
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
    // Without rotation or shear, and unless an image at its own width takes the row copy
    // below, the rows step through the same image columns.
    if (mode <= 1 && mask == nullptr && vPerX == 0 && inverse->c == 0 && (image.interpolates() || (alpha == 1 && uPerX != 1))) {
        drawImageUnrotated(image, rect, *inverse, x0, x1, y0, y1, alpha);
        return;
    }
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
            putSample(d, s, k, mode);
        }
    }
}

void Context::drawImageUnrotated(const Image& image, const Rect& rect, const Affine& inverse, int x0, int x1, int y0, int y1,
                                 double alpha)
{
    if (x1 <= x0 || y1 <= y0) return;
    const int w = image.width(), h = image.height();
    const auto columns = static_cast<std::size_t>(x1 - x0);
    // The image column of a device column is the same on every row (the transform's x does
    // not depend on y); it is stepped along the row as the general loop steps it, so that
    // both sample the same places.
    const double uPerX = inverse.a / rect.width * w;
    double u = (inverse.apply({x0 + 0.5, y0 + 0.5}).x - rect.x) / rect.width * w;
    auto imageRowAt = [&](int y) { return (rect.y + rect.height - inverse.apply({x0 + 0.5, y + 0.5}).y) / rect.height * h; };

    imageRow_.resize(columns);
    std::uint8_t* const firstColumn = pixels_ + static_cast<std::size_t>(x0) * 4;
    if (!image.interpolates()) {
        imageColumns_.resize(columns);
        for (std::size_t i = 0; i < columns; ++i, u += uPerX) imageColumns_[i] = u >= 0 && u < w ? std::min(static_cast<int>(u), w - 1) : -1;
        // Scaled up, neighbouring device rows show the same image row: it is gathered once.
        int gathered = -1;
        for (int y = y0; y < y1; ++y) {
            const double v = imageRowAt(y);
            if (!(v >= 0 && v < h)) continue;
            const int iy = std::min(static_cast<int>(v), h - 1);
            if (iy != gathered) {
                withAlphaKind(image, [&](auto kind) {
                    const std::uint8_t* source = image.row(iy);
                    for (std::size_t i = 0; i < columns; ++i) {
                        const int ix = imageColumns_[i];
                        imageRow_[i] = ix >= 0 ? premultipliedWord<decltype(kind)::value>(source + static_cast<std::size_t>(ix) * 4) : 0;
                    }
                });
                holdAtAlpha(imageRow_.data(), columns);
                gathered = iy;
            }
            sourceOverPackedRow(firstColumn + static_cast<std::size_t>(y) * rowBytes_, imageRow_.data(), columns);
        }
        return;
    }

    // Bilinear: the blend between two image columns is worked out per image row once, for
    // every device column (each image row serves the device rows on both of its sides), and
    // each device pixel only blends the two image rows around it. These are the float
    // operations of sample in the same order, so the bytes are the same.
    bilinearColumns_.resize(columns);
    // u moves one way along the row, so the columns inside the image are one run.
    std::size_t firstInside = columns, endInside = 0;
    for (std::size_t i = 0; i < columns; ++i, u += uPerX) {
        if (!(u >= 0 && u < w)) {
            bilinearColumns_[i] = {-1, -1, 0, 0};
            continue;
        }
        firstInside = std::min(firstInside, i);
        endInside = i + 1;
        const double fx = u - 0.5;
        const int left = static_cast<int>(std::floor(fx));
        const float weight = static_cast<float>(fx - left);
        bilinearColumns_[i] = {std::clamp(left, 0, w - 1), std::clamp(left + 1, 0, w - 1), weight, 1 - weight};
    }
    if (endInside <= firstInside) return;
    // Columns outside the image stay transparent on every row.
    std::fill(imageRow_.begin(), imageRow_.end(), 0u);
    for (ResampledRow& row : resampled_) row.imageRow = -1;
    // The resampled image row `iy`, made in a slot other than the one holding `keep`.
    auto resampled = [&](int iy, int keep) -> const float* {
        for (ResampledRow& row : resampled_)
            if (row.imageRow == iy) return row.channels.data();
        ResampledRow& row = resampled_[0].imageRow == keep ? resampled_[1] : resampled_[0];
        row.channels.resize(columns * 4);
        row.imageRow = iy;
        withAlphaKind(image, [&](auto kind) {
            const std::uint8_t* source = image.row(iy);
            float* out = row.channels.data() + 4 * firstInside;
#if defined(__SSE2__)
            // Scaled up, neighbouring columns blend the same two pixels: their channels are
            // unpacked once.
            const __m128i zero = _mm_setzero_si128();
            auto channels = [&](int x) {
                const std::uint32_t word = premultipliedWord<decltype(kind)::value>(source + static_cast<std::size_t>(x) * 4);
                return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(word)), zero), zero));
            };
            int left = -1, right = -1;
            __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps();
            for (std::size_t i = firstInside; i < endInside; ++i, out += 4) {
                const BilinearColumn& c = bilinearColumns_[i];
                if (c.left != left || c.right != right) {
                    left = c.left, right = c.right;
                    a = channels(left), b = channels(right);
                }
                _mm_storeu_ps(out, _mm_add_ps(_mm_mul_ps(a, _mm_set1_ps(c.rest)), _mm_mul_ps(b, _mm_set1_ps(c.weight))));
            }
#else
            for (std::size_t i = firstInside; i < endInside; ++i, out += 4) {
                const BilinearColumn& c = bilinearColumns_[i];
                const std::uint32_t a = premultipliedWord<decltype(kind)::value>(source + static_cast<std::size_t>(c.left) * 4);
                const std::uint32_t b = premultipliedWord<decltype(kind)::value>(source + static_cast<std::size_t>(c.right) * 4);
                for (int k = 0; k < 4; ++k)
                    out[k] = static_cast<float>(a >> (8 * k) & 255) * c.rest + static_cast<float>(b >> (8 * k) & 255) * c.weight;
            }
#endif
        });
        return row.channels.data();
    };
    for (int y = y0; y < y1; ++y) {
        const double v = imageRowAt(y);
        if (!(v >= 0 && v < h)) continue;
        const double fy = v - 0.5;
        const int top = static_cast<int>(std::floor(fy));
        const float weight = static_cast<float>(fy - top);
        const float rest = 1 - weight;
        const int above = std::clamp(top, 0, h - 1), below = std::clamp(top + 1, 0, h - 1);
        const float* upper = resampled(above, -1);
        const float* lower = resampled(below, above);
        bilinearWords(upper + 4 * firstInside, lower + 4 * firstInside, rest, weight, alpha, imageRow_.data() + firstInside,
                      endInside - firstInside);
        sourceOverPackedRow(firstColumn + static_cast<std::size_t>(y) * rowBytes_, imageRow_.data(), columns);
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
