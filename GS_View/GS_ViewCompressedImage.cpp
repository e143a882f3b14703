#include "GS_View/GS_ViewCompressedImage.h"

#include "GS_View/GS_Context.h"
#include "GlimmersetFrame/GS_STD.h"

#include <cstring>

GS_ViewPixelRun::GS_ViewPixelRun(std::int32_t column, std::uint32_t rowIndex, std::uint16_t count, const std::uint8_t* source)
    : x(column), row(rowIndex), length(count)
{
    if (count == 0 || source == nullptr) {
        GS_STD::printf("error: GS_ViewPixelRun::GS_ViewPixelRun -> dataLengthInPixels == 0");
        length = 0;
        return;
    }
    pixels = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(count) * 4);
    std::memcpy(pixels.get(), source, static_cast<std::size_t>(count) * 4);
}

GS_ViewCompressedImageData::~GS_ViewCompressedImageData() { clear(); }

void GS_ViewCompressedImageData::clear()
{
    runs.clear();
    compressed = false;
}

void GS_ViewCompressedImageData::compress(GS_Context* context)
{
    compressed = true;
    if (context == nullptr || context->getBuffer() == nullptr) return;
    const std::uint8_t* buffer = context->getBuffer();
    const std::int32_t width = context->getPixelWidth();
    const std::int32_t height = context->getPixelHeight();
    const std::int32_t rowLength = context->getPixelRowLength();
    static thread_local std::vector<std::uint8_t> pending;
    for (std::int32_t y = 0; y < height; ++y) {
        pending.clear();
        std::int32_t start = 0;
        auto endRun = [&] {
            if (pending.empty()) return;
            runs.push_back(std::make_unique<GS_ViewPixelRun>(start, static_cast<std::uint32_t>(y),
                                                             static_cast<std::uint16_t>(pending.size() / 4), pending.data()));
            pending.clear();
        };
        const std::uint8_t* rowPixels = buffer + static_cast<std::size_t>(y) * static_cast<std::size_t>(rowLength) * 4;
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint8_t* p = rowPixels + static_cast<std::size_t>(x) * 4;
            if (p[3] == 0) {
                endRun();
                continue;
            }
            if (pending.empty()) start = x;
            pending.insert(pending.end(), p, p + 4);
            // A run's length has 16 bits: a longer stretch continues in a new run.
            if (pending.size() / 4 == GS_ViewPixelRun::kMaxLength) endRun();
        }
        endRun();
    }
}

void GS_ViewCompressedImageData::copyInto(std::uint8_t* target, std::int32_t width, std::int32_t height,
                                          std::int32_t rowLength) const
{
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
