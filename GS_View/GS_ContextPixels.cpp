// Whole-buffer operations of the drawing context: copying one context into another with
// scaling and a blend mode, clearing, scaling, masking and channel conversions.
#include "GS_View/GS_Context.h"

#include "platform/graphics/PixelKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

std::uint8_t* pixelAt(std::uint8_t* base, std::int32_t rowLength, std::int32_t x, std::int32_t y)
{
    return base + (static_cast<std::size_t>(y) * static_cast<std::size_t>(rowLength) + static_cast<std::size_t>(x)) * 4;
}

bool inside(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) { return x >= 0 && y >= 0 && x < w && y < h; }

// Calls `visit(own pixel, other's alpha)` over the rows and columns both contexts have; the
// other's rows are read with its pixel width as their length.
template <typename Visit>
void forEachOverlap(GS_Context& self, GS_Context* other, Visit&& visit)
{
    if (other == nullptr || self.getBuffer() == nullptr || other->getBuffer() == nullptr) return;
    const std::int32_t rows = std::min(self.getPixelHeight(), other->getPixelHeight());
    const std::int32_t columns = std::min(self.getPixelWidth(), other->getPixelWidth());
    const std::uint8_t* mask = other->getBuffer();
    const std::int32_t maskRow = other->getPixelWidth();
    for (std::int32_t y = 0; y < rows; ++y)
        for (std::int32_t x = 0; x < columns; ++x)
            visit(pixelAt(self.getBuffer(), self.getPixelRowLength(), x, y), mask[(static_cast<std::size_t>(y) * maskRow + x) * 4 + 3]);
}

}  // namespace

// A mode of 0 stands for the target's own blend mode. The call does nothing unless both contexts
// have a buffer.
void GS_Context::drawContext(GS_Context* target, const GS_Rect& r, std::int32_t mode)
{
    if (target == nullptr) return;
    if (mode == 0) mode = target->getBlendMode();
    if (getBuffer() != nullptr && target->getBuffer() != nullptr) blendContextPixels(target, r, mode);
}

// The record is forgotten first, so a context without pixels or with an empty size leaves it
// empty. It describes each row by up to kRunsPerRow alpha runs, which alphaRuns writes into the
// row's slot. It keeps the buffer pointer and geometry so that a later draw can check that the
// record still matches.
void GS_Context::recordContent(GS_ContentRecord& record)
{
    record.forget();
    if (pixels == nullptr || width <= 0 || height <= 0) return;
    const auto rows = static_cast<std::size_t>(height);
    // The arrays only grow, so a record reused for smaller contexts keeps its storage.
    if (record.runCounts.size() < rows) {
        record.runCounts.resize(rows);
        record.runs.resize(rows * GS_ContentRecord::kRunsPerRow);
    }
    for (std::size_t y = 0; y < rows; ++y) {
        record.runCounts[y] = static_cast<std::uint8_t>(gs::plat::graphics::alphaRuns(
            pixelAt(pixels, rowLength, 0, static_cast<std::int32_t>(y)), static_cast<std::size_t>(width),
            record.runs.data() + y * GS_ContentRecord::kRunsPerRow, GS_ContentRecord::kRunsPerRow));
    }
    record.pixels = pixels;
    record.width = width;
    record.height = height;
    record.rowLength = rowLength;
}

void GS_Context::drawRecordedContext(GS_Context* target, const GS_Rect& r, const GS_ContentRecord& record)
{
    if (target == nullptr) return;
    // The record is used only while it still describes this exact buffer: the same pointer, width,
    // height and row length. Otherwise the draw falls back to the plain blend with the target's
    // mode.
    const bool holds = record.pixels != nullptr && record.pixels == getBuffer() && record.width == getPixelWidth() &&
                       record.height == getPixelHeight() && record.rowLength == getPixelRowLength();
    if (holds && target->getBuffer() != nullptr) blendPixels(target, r, target->getBlendMode(), &record);
    else drawContext(target, r, 0);
}

// This runs on the target. It maps r into its device pixels with its origin and scale, intersects
// that with the scaled clip rect, and reports which span of the placed copy lands. For example,
// r.x=10, scale 2 and origin x 5 give px=25.
GS_ContextCopy GS_Context::placeContextCopy(const GS_Rect& r, std::int32_t sourceWidth, std::int32_t sourceHeight,
                                            std::int32_t mode)
{
    GS_ContextCopy copy;
    // The rectangle in this context's device pixels, as its own drawing places it.
    const vec2 to = getOrigin();
    const float s = getScale();
    const float px = r.x * s + to.x;
    const float py = r.y * s + to.y;
    const float rw = r.width * s;
    const float rh = r.height * s;
    // !(rw > 0) also rejects NaN. A size of zero or less copies nothing.
    if (!isDrawableCoordinate(px) || !isDrawableCoordinate(py) || !isDrawableCoordinate(rw) ||
        !isDrawableCoordinate(rh) || !(rw > 0) || !(rh > 0))
        return copy;
    const GS_Rect c = getClipRect();
    const auto loX = static_cast<std::int32_t>(std::floor(std::max(c.x * s, px)));
    const auto loY = static_cast<std::int32_t>(std::floor(std::max(c.y * s, py)));
    const auto hiX = static_cast<std::int32_t>(std::ceil(std::min((c.x + c.width) * s, px + rw)));
    const auto hiY = static_cast<std::int32_t>(std::ceil(std::min((c.y + c.height) * s, py + rh)));
    if (hiX <= loX || hiY <= loY) return copy;
    // fromX/fromY and toX/toY are offsets from this placement origin, not device coordinates.
    copy.x = static_cast<std::int32_t>(px);
    copy.y = static_cast<std::int32_t>(py);
    copy.fromX = loX - copy.x;
    copy.fromY = loY - copy.y;
    copy.toX = copy.fromX + (hiX - loX);
    copy.toY = copy.fromY + (hiY - loY);
    // Source pixels per device pixel: a source 200 wide drawn into rw=100 gives 2.
    copy.scaleX = static_cast<float>(sourceWidth) / rw;
    copy.scaleY = static_cast<float>(sourceHeight) / rh;
    // Within 0.2 pixel of the source size counts as drawn at its own size.
    copy.ownSize = std::fabs(rw - static_cast<float>(sourceWidth)) <= 0.2f && std::fabs(rh - static_cast<float>(sourceHeight)) <= 0.2f;
    copy.lands = true;
    // A direct copy is taken only for unit scale with mode 1. The span is then also cut to the
    // source's size and the target's pixel bounds, so the row loop needs no per-pixel check.
    if (copy.ownSize && std::fabs(copy.scaleX - 1) <= 0.01f && std::fabs(copy.scaleY - 1) <= 0.01f && mode == 1) {
        copy.straight = true;
        copy.fromX = std::max({copy.fromX, -copy.x, 0});
        copy.fromY = std::max({copy.fromY, -copy.y, 0});
        copy.toX = std::min({copy.toX, sourceWidth, getPixelWidth() - copy.x});
        copy.toY = std::min({copy.toY, sourceHeight, getPixelHeight() - copy.y});
    }
    return copy;
}

void GS_Context::blendContextPixels(GS_Context* target, const GS_Rect& r, std::int32_t mode)
{
    blendPixels(target, r, mode, nullptr);
}

void GS_Context::blendPixels(GS_Context* target, const GS_Rect& r, std::int32_t mode, const GS_ContentRecord* record)
{
    if (target == nullptr) return;
    std::uint8_t* src = getBuffer();
    std::uint8_t* dst = target->getBuffer();
    if (src == nullptr || dst == nullptr) return;
    if (mode == 0) mode = target->getBlendMode();
    const std::int32_t sw = getPixelWidth(), sh = getPixelHeight(), srow = getPixelRowLength();
    const std::int32_t tw = target->getPixelWidth(), th = target->getPixelHeight(), trow = target->getPixelRowLength();
    // The placement is computed in the target's coordinates, from this context's
    // getWidth()/getHeight().
    const GS_ContextCopy copy = target->placeContextCopy(r, getWidth(), getHeight(), mode);
    if (!copy.lands) return;
    const std::int32_t P0x = copy.x, P0y = copy.y;
    if (copy.straight) {
        // Row by row: a transparent pixel leaves the target's as it is (a buffer is mostly
        // empty or opaque, and source-over of nothing is nothing). A recorded buffer says
        // where its rows are which.
        if (copy.toX > copy.fromX)
            for (std::int32_t y = copy.fromY; y < copy.toY; ++y) {
                std::uint8_t* to = pixelAt(dst, trow, P0x + copy.fromX, P0y + y);
                const auto count = static_cast<std::size_t>(copy.toX - copy.fromX);
                if (record != nullptr) {
                    const auto row = static_cast<std::size_t>(y);
                    // The recorded variant gets the start of the source row and the fromX offset,
                    // so that it can follow the row's runs from column 0.
                    gs::plat::graphics::sourceOverRowRuns(to, pixelAt(src, srow, 0, y), static_cast<std::size_t>(copy.fromX),
                                                          count, record->runs.data() + row * GS_ContentRecord::kRunsPerRow,
                                                          record->runCounts[row]);
                } else {
                    gs::plat::graphics::sourceOverRow(to, pixelAt(src, srow, copy.fromX, y), count);
                }
            }
        return;
    }
    const std::int32_t offX = copy.fromX, offY = copy.fromY, endX = copy.toX, endY = copy.toY;
    const bool ownSize = copy.ownSize;
    const float sx = copy.scaleX, sy = copy.scaleY;
    // Taps that fall outside the source read as transparent, so the edges fade instead of reading
    // out of bounds.
    static constexpr std::uint8_t kClear[4] = {0, 0, 0, 0};
    auto sourcePixel = [&](std::int32_t x, std::int32_t y) -> const std::uint8_t* {
        return inside(x, y, sw, sh) ? pixelAt(src, srow, x, y) : kClear;
    };
    for (std::int32_t y = offY; y < endY; ++y) {
        for (std::int32_t x = offX; x < endX; ++x) {
            const std::int32_t dx = P0x + x, dy = P0y + y;
            if (!inside(dx, dy, tw, th)) continue;
            std::uint8_t value[4];
            if (ownSize) {
                // At its own size, each target pixel takes the nearest source pixel, rounding
                // x*scale.
                const auto ix = static_cast<std::int32_t>(static_cast<float>(x) * sx + 0.5f);
                const auto iy = static_cast<std::int32_t>(static_cast<float>(y) * sy + 0.5f);
                std::memcpy(value, sourcePixel(ix, iy), 4);
            } else {
                const float fx = static_cast<float>(x) * sx;
                const float fy = static_cast<float>(y) * sy;
                const auto ix = static_cast<std::int32_t>(fx);
                const auto iy = static_cast<std::int32_t>(fy);
                // The bilinear weights are fractions scaled to 0..255. For fx=2.25: ix=2, wx=63,
                // and the four products are shifted down by 8, so they sum to about 255 at most
                // and a channel cannot exceed 255.
                const int wx = static_cast<int>((fx - static_cast<float>(ix)) * 255) & 255;
                const int wy = static_cast<int>((fy - static_cast<float>(iy)) * 255) & 255;
                const int w00 = ((255 - wx) * (255 - wy)) >> 8;
                const int w10 = (wx * (255 - wy)) >> 8;
                const int w01 = ((255 - wx) * wy) >> 8;
                const int w11 = (wx * wy) >> 8;
                const std::uint8_t* p00 = sourcePixel(ix, iy);
                const std::uint8_t* p10 = sourcePixel(ix + 1, iy);
                const std::uint8_t* p01 = sourcePixel(ix, iy + 1);
                const std::uint8_t* p11 = sourcePixel(ix + 1, iy + 1);
                for (int ch = 0; ch < 4; ++ch)
                    value[ch] = static_cast<std::uint8_t>(((p00[ch] * w00 + 127) >> 8) + ((p10[ch] * w10 + 127) >> 8) +
                                                          ((p01[ch] * w01 + 127) >> 8) + ((p11[ch] * w11 + 127) >> 8));
            }
            // Every pixel in the general path goes through blendPixel with the chosen mode.
            blendPixel(pixelAt(dst, trow, dx, dy), value, mode);
        }
    }
}

void GS_Context::clear()
{
    // This clears height*rowLength pixels, so the padding past the width on each row is zeroed as
    // well.
    if (pixels != nullptr) std::memset(pixels, 0, static_cast<std::size_t>(height) * static_cast<std::size_t>(rowLength) * 4);
}

void GS_Context::multiplyAlpha(float factor)
{
    if (pixels == nullptr || !std::isfinite(factor)) return;
    // The factor becomes a weight in 0..255 over 256. Anything under 1/255 clears, and a weight of
    // 255 or more leaves the buffer as it is. All four bytes are scaled, which keeps premultiplied
    // data consistent. For example, factor 0.5 gives w=127, and a byte of 200 becomes 99.
    const int w = static_cast<int>(std::clamp(factor, -1.0f, 2.0f) * 255);
    if (w < 1) {
        clear();
        return;
    }
    if (w > 254) return;
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    for (std::size_t i = 0; i < bytes; ++i) pixels[i] = static_cast<std::uint8_t>((pixels[i] * w) >> 8);
}

void GS_Context::compositeContext(GS_Context* other, bool inverted, float opacity)
{
    if (!std::isfinite(opacity)) return;
    // The opacity is taken as an 8-bit weight.
    const int o = static_cast<int>(std::clamp(opacity, -1.0f, 2.0f) * 255) & 255;
    // Each of this context's channels is scaled by the other's alpha, or by 255 minus it when
    // inverted, and by the opacity. With full opacity, d=200 and sa=128 give (25600+255)>>8 = 100.
    forEachOverlap(*this, other, [&](std::uint8_t* d, int sa) {
        for (int ch = 0; ch < 4; ++ch) {
            int v;
            if (inverted) v = (d[ch] * ((255 - sa) * o + 255) + 255) >> 16;
            else if (o == 255) v = (d[ch] * sa + 255) >> 8;
            else v = (d[ch] * (sa * o + 255) + 255) >> 16;
            d[ch] = static_cast<std::uint8_t>(v);
        }
    });
}

void GS_Context::alphaToGrey(GS_Context* other)
{
    // All four bytes, alpha included, become the other's alpha, giving an opaque-looking grey mask
    // where the other is opaque.
    forEachOverlap(*this, other, [](std::uint8_t* d, int sa) { std::memset(d, sa, 4); });
}

void GS_Context::makeGrey()
{
    if (pixels == nullptr) return;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* p = pixels + i * 4;
        if (p[3] == 0) continue;
        // Limited to the alpha, so the result stays valid premultiplied data.
        const int length = static_cast<int>(std::sqrt(static_cast<double>(p[0] * p[0] + p[1] * p[1] + p[2] * p[2])));
        p[0] = p[1] = p[2] = static_cast<std::uint8_t>(std::min<int>(length, p[3]));
    }
}

void GS_Context::alphaFromRed()
{
    if (pixels == nullptr) return;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* p = pixels + i * 4;
        // Transparent pixels stay transparent; any other pixel takes its red byte as alpha.
        if (p[3] != 0) p[3] = p[0];
    }
}
