/*
 * Keeps a picture as horizontal runs of its non-transparent pixels. compress scans a context's
 * buffer row by row, skips pixels whose alpha is 0 (four at a time where it can) and copies each
 * stretch of visible pixels into its own GS_ViewPixelRun. copyInto writes the runs back into a raw
 * buffer, and drawRunsStraight composites them source-over straight into a target context where
 * the context copy would land pixel for pixel. clear and the destructor drop every run.
 */
#include "GS_View/GS_ViewCompressedImage.h"

#include "GS_View/GS_Context.h"
#include "GlimmersetFrame/GS_STD.h"
#include "platform/graphics/PixelKernels.h"

#include <algorithm>

#include <cstring>

GS_ViewPixelRun::GS_ViewPixelRun(std::int32_t column, std::uint32_t rowIndex, std::uint16_t count, const std::uint8_t* source)
    : x(column), row(rowIndex), length(count)
{
    // Such a run keeps no pixels; copyInto and drawRunsStraight skip runs whose pixels are null.
    if (count == 0 || source == nullptr) {
        GS_STD::printf("error: GS_ViewPixelRun::GS_ViewPixelRun -> dataLengthInPixels == 0");
        length = 0;
        return;
    }
    // Four bytes per pixel; the 16-bit count bounds a run's copy at 65535 × 4 bytes.
    pixels = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(count) * 4);
    std::memcpy(pixels.get(), source, static_cast<std::size_t>(count) * 4);
}

GS_ViewCompressedImageData::~GS_ViewCompressedImageData() { clear(); }

void GS_ViewCompressedImageData::clear()
{
    runs.clear();
    compressed = false;
}

namespace {

// Reads four pixels (16 bytes) as two 64-bit words through memcpy, so no aligned address is
// needed, and is true only when all four alpha bytes are 0.
bool transparentFour(const std::uint8_t* pixels)
{
    std::uint64_t a, b;
    std::memcpy(&a, pixels, 8);
    std::memcpy(&b, pixels + 8, 8);
    // The alpha bytes of two pixels each, wherever the machine puts the high byte.
    std::uint64_t alphas;
    const std::uint8_t mask[8] = {0, 0, 0, 255, 0, 0, 0, 255};
    std::memcpy(&alphas, mask, 8);
    return ((a | b) & alphas) == 0;
}

}  // namespace

void GS_ViewCompressedImageData::compress(GS_Context* context)
{
    // The flag is set even when there is no context or buffer, and in that case no runs are added.
    compressed = true;
    if (context == nullptr || context->getBuffer() == nullptr) return;
    const std::uint8_t* buffer = context->getBuffer();
    const std::int32_t width = context->getPixelWidth();
    const std::int32_t height = context->getPixelHeight();
    const std::int32_t rowLength = context->getPixelRowLength();
    for (std::int32_t y = 0; y < height; ++y) {
        // `rowLength` is the buffer's row stride in pixels and can exceed `width`; only the first
        // `width` pixels of each row are scanned.
        const std::uint8_t* rowPixels = buffer + static_cast<std::size_t>(y) * static_cast<std::size_t>(rowLength) * 4;
        const auto alphaAt = [&](std::int32_t x) { return rowPixels[static_cast<std::size_t>(x) * 4 + 3]; };
        std::int32_t x = 0;
        while (x < width) {
            // The first transparent pixel is passed singly, then whole groups of four. With width
            // 10 and a fully transparent row, x goes to 1, then to 5 and 9, and pixel 9 is taken
            // by the next turn of the outer loop.
            if (alphaAt(x) == 0) {
                // Most of a cable's rectangle is empty: four transparent pixels at a time.
                ++x;
                while (x + 4 <= width && transparentFour(rowPixels + static_cast<std::size_t>(x) * 4)) x += 4;
                continue;
            }
            // A stretch of pixels that are not transparent is one run, copied once; a run's
            // length has 16 bits, so a longer stretch continues in a new run.
            const std::int32_t start = x;
            while (x < width && alphaAt(x) != 0 && x - start < GS_ViewPixelRun::kMaxLength) ++x;
            // The length fits 16 bits because the loop above stops at kMaxLength pixels.
            runs.push_back(std::make_unique<GS_ViewPixelRun>(start, static_cast<std::uint32_t>(y), static_cast<std::uint16_t>(x - start),
                                                             rowPixels + static_cast<std::size_t>(start) * 4));
        }
    }
}

void GS_ViewCompressedImageData::copyInto(std::uint8_t* target, std::int32_t width, std::int32_t height,
                                          std::int32_t rowLength) const
{
    // The run bytes replace the target's bytes with no blending; rows at or beyond `height` and
    // columns outside 0 to width - 1 are skipped pixel by pixel.
    if (target == nullptr) return;
    for (const auto& run : runs) {
        if (run->row >= static_cast<std::uint32_t>(height) || run->pixels == nullptr) continue;
        for (std::int32_t i = 0; i < run->length; ++i) {
            const std::int64_t column = static_cast<std::int64_t>(run->x) + i;
            if (column < 0 || column >= width) continue;
            std::memcpy(target + (static_cast<std::size_t>(run->row) * static_cast<std::size_t>(rowLength) + static_cast<std::size_t>(column)) * 4,
                        run->pixels.get() + static_cast<std::size_t>(i) * 4, 4);
        }
    }
}

bool GS_ViewCompressedImageData::drawRunsStraight(GS_Context* target, const GS_Rect& r, std::int32_t width,
                                                  std::int32_t height) const
{
    if (target == nullptr || target->getBuffer() == nullptr || width <= 0 || height <= 0 ||
        !GS_Context::isAcceptedSize(width, height))
        return false;
    const GS_ContextCopy copy = target->placeContextCopy(r, width, height, target->getBlendMode());
    // A copy that lands nowhere counts as drawn: true with nothing touched.
    if (!copy.lands) return true;
    // False tells the caller that the pixel-for-pixel path does not apply here.
    if (!copy.straight) return false;
    if (copy.toX <= copy.fromX || copy.toY <= copy.fromY) return true;
    std::uint8_t* const dst = target->getBuffer();
    const auto rowLength = static_cast<std::size_t>(target->getPixelRowLength());
    // The columns and rows the context copy reaches lie inside both buffers, so every pixel a
    // run gives there is one the copy would composite; the copy's other pixels are transparent
    // and leave the target's as they are.
    for (const auto& run : runs) {
        if (run->pixels == nullptr || run->row < static_cast<std::uint32_t>(copy.fromY) ||
            run->row >= static_cast<std::uint32_t>(copy.toY))
            continue;
        const auto y = static_cast<std::int32_t>(run->row);
        // Clips the run to the copy's columns in 64 bits so x + length cannot overflow: a run at x
        // 5 of length 10 with columns 8 to 12 gives 4 pixels, read from source offset 3.
        const std::int64_t from = std::max<std::int64_t>(run->x, copy.fromX);
        const std::int64_t to = std::min<std::int64_t>(static_cast<std::int64_t>(run->x) + run->length, copy.toX);
        if (to <= from) continue;
        // The destination pixel is the run's clipped column and row moved by the copy's offset.
        const std::size_t at = static_cast<std::size_t>(copy.y + y) * rowLength + static_cast<std::size_t>(copy.x + from);
        gs::plat::graphics::sourceOverRow(dst + at * 4, run->pixels.get() + static_cast<std::size_t>(from - run->x) * 4,
                                          static_cast<std::size_t>(to - from));
    }
    return true;
}
