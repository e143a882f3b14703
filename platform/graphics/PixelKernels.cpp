#include "platform/graphics/PixelKernels.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gs::plat::graphics {
namespace {

int clampByte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Modes 4 to 9 share their alpha rule.
int unionAlpha(int sa, int da) { return da + sa - ((sa * da + 127) >> 8); }

int blendChannel(int mode, int dc, int sc, int da, int sa, int resultAlpha)
{
    switch (mode) {
    case 0:
    case 1: return ((dc * (255 - sa) + 127) >> 8) + sc;
    case 2: return ((sc + 255 - sa) * dc + 127) >> 8;
    case 3: return (sa * da + dc * (255 - sa) + 127 - (sa - sc) * (da - dc)) >> 8;
    case 4:
        if (2 * dc < da) return ((2 * dc + 255 - da) * sc + dc * (255 - sa)) >> 8;
        return (dc * (255 - sa) + sc * (255 - da) + sa * da + 127 + 2 * (dc - da) * (sa - sc)) >> 8;
    case 5: return (std::min(sc * da, dc * sa) + sc * (255 - da) + dc * (255 - sa) + 127) >> 8;
    case 6: return (std::max(sc * da, dc * sa) + sc * (255 - da) + dc * (255 - sa) + 127) >> 8;
    case 7:
        if (dc * sa + sc * da < sa * da) {
            const int divisor = 255 - (256 * sc / sa);
            // Valid data never reaches a divisor of 0 or less; its limit is full brightness.
            if (divisor <= 0) return resultAlpha;
            return dc * sa / divisor + ((sc * (255 - da) + dc * (255 - sa) + 127) >> 8);
        }
        return (dc * (255 - sa) + sc * (255 - da) + sa * da + 127) >> 8;
    case 8:
        if (dc * sa + sc * da > sa * da) {
            // A zero source channel arrives only with a destination channel above its alpha
            // (invalid data); take the branch's limit instead of dividing by zero.
            if (sc == 0) return std::min(dc, resultAlpha);
            return (sc * (255 - da) + dc * (255 - sa) + (dc * sa + sc * da - sa * da) * sa / sc + 127) >> 8;
        }
        return (sc * (255 - da) + dc * (255 - sa)) >> 8;
    case 9: return sc + dc - ((2 * std::min(sc * da, dc * sa) + 127) >> 8);
    default: return dc;
    }
}

}  // namespace

void sourceOverSpan(std::uint8_t* d, std::size_t count, int r, int g, int b, int a)
{
    if (count < 4) {
        // The few pixels of an antialiased edge: one word each, no block to build.
        const auto source = static_cast<std::uint32_t>(r & 255) | static_cast<std::uint32_t>(g & 255) << 8 |
                            static_cast<std::uint32_t>(b & 255) << 16 | static_cast<std::uint32_t>(a & 255) << 24;
        for (std::size_t i = 0; i < count; ++i) sourceOverPacked(d + i * 4, source);
        return;
    }
    // Sixteen bytes (four pixels) of the source, so that the loops run over whole blocks.
    std::uint8_t block[16];
    for (int i = 0; i < 16; i += 4) {
        block[i] = static_cast<std::uint8_t>(r);
        block[i + 1] = static_cast<std::uint8_t>(g);
        block[i + 2] = static_cast<std::uint8_t>(b);
        block[i + 3] = static_cast<std::uint8_t>(a);
    }
    std::size_t bytes = count * 4;
    if (a == 255) {
        // (d × 0 + 127) >> 8 is 0: source-over of an opaque pixel is the pixel.
        for (; bytes >= 16; bytes -= 16, d += 16) std::memcpy(d, block, 16);
        std::memcpy(d, block, bytes);
        return;
    }
    const int k = 255 - a;
#if defined(__SSE2__)
    // d × k + 127 is at most 65152, so the 16-bit lanes hold it exactly; the sum with the
    // source wraps as the byte arithmetic below does.
    const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    const __m128i zero = _mm_setzero_si128();
    const __m128i keep = _mm_set1_epi16(static_cast<short>(k));
    const __m128i half = _mm_set1_epi16(127);
    for (; bytes >= 16; bytes -= 16, d += 16) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pixels, zero), keep), half), 8);
        const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(pixels, zero), keep), half), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_add_epi8(_mm_packus_epi16(lo, hi), source));
    }
#else
    for (; bytes >= 16; bytes -= 16, d += 16)
        for (int i = 0; i < 16; ++i) d[i] = static_cast<std::uint8_t>(((d[i] * k + 127) >> 8) + block[i]);
#endif
    for (std::size_t i = 0; i < bytes; ++i) d[i] = static_cast<std::uint8_t>(((d[i] * k + 127) >> 8) + block[i]);
}

void sourceOverRow(std::uint8_t* d, const std::uint8_t* source, std::size_t count)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    // As sourceOverSpan, with each pixel's own 255 − alpha in its four 16-bit lanes. Four
    // transparent pixels leave theirs as they are and four opaque ones are stored as they
    // come: the bytes the arithmetic gives, without it. A composited buffer is mostly one or
    // the other.
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(127);
    const __m128i alphaBits = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i * 4));
        const __m128i alphas = _mm_and_si128(s, alphaBits);
        const __m128i transparent = _mm_cmpeq_epi32(alphas, zero);
        if (_mm_movemask_epi8(transparent) == 0xFFFF) continue;
        auto* p = reinterpret_cast<__m128i*>(d + i * 4);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, alphaBits)) == 0xFFFF) {
            _mm_storeu_si128(p, s);
            continue;
        }
        const __m128i pixels = _mm_loadu_si128(p);
        auto keep = [&](__m128i pair) { return _mm_sub_epi16(full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(pair, 0xFF), 0xFF)); };
        const __m128i kLo = keep(_mm_unpacklo_epi8(s, zero));
        const __m128i kHi = keep(_mm_unpackhi_epi8(s, zero));
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pixels, zero), kLo), half), 8);
        const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(pixels, zero), kHi), half), 8);
        const __m128i blended = _mm_add_epi8(_mm_packus_epi16(lo, hi), s);
        _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(transparent, pixels), _mm_andnot_si128(transparent, blended)));
    }
#endif
    for (; i < count; ++i) {
        const std::uint8_t* s = source + i * 4;
        if (s[3] != 0) sourceOver(d + i * 4, s[0], s[1], s[2], s[3]);
    }
}

std::uint32_t alphaRuns(const std::uint8_t* row, std::size_t count, CoverageRun<std::uint8_t>* runs, std::uint32_t capacity)
{
    if (capacity == 0) return 0;
    constexpr std::uint8_t kOpaque = 255, kPartial = 1, kEmpty = 0;
    std::uint32_t used = 0;
    // Extends the last run by the group [from, to) of `kind`, or starts a new one; a full
    // table folds every later group into its last run.
    const auto take = [&](std::size_t from, std::size_t to, std::uint8_t kind) {
        if (kind == kEmpty) return;
        const auto begin = static_cast<std::int32_t>(from), end = static_cast<std::int32_t>(to);
        if (used > 0) {
            CoverageRun<std::uint8_t>& last = runs[used - 1];
            if (last.to == begin && last.value == kind) {
                last.to = end;
                return;
            }
            if (used == capacity) {
                last.to = end;
                last.value = kPartial;
                return;
            }
        }
        runs[used++] = {begin, end, kind};
    };
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaBits = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 4 <= count; i += 4) {
        const __m128i alphas = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i * 4)), alphaBits);
        std::uint8_t kind = kPartial;
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, zero)) == 0xFFFF) kind = kEmpty;
        else if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, alphaBits)) == 0xFFFF) kind = kOpaque;
        take(i, i + 4, kind);
    }
#endif
    for (; i < count; i += 4) {
        const std::size_t end = std::min(i + 4, count);
        bool empty = true, opaque = true;
        for (std::size_t j = i; j < end; ++j) {
            empty = empty && row[j * 4 + 3] == 0;
            opaque = opaque && row[j * 4 + 3] == 255;
        }
        take(i, end, empty ? kEmpty : opaque ? kOpaque : kPartial);
    }
    return used;
}

void sourceOverRowRuns(std::uint8_t* d, const std::uint8_t* source, std::size_t first, std::size_t count,
                       const CoverageRun<std::uint8_t>* runs, std::uint32_t runCount)
{
    const std::size_t end = first + count;
    for (std::uint32_t r = 0; r < runCount; ++r) {
        const auto from = std::max(static_cast<std::size_t>(std::max(runs[r].from, 0)), first);
        const auto to = std::min(static_cast<std::size_t>(std::max(runs[r].to, 0)), end);
        if (from >= end) break;
        if (from >= to) continue;
        std::uint8_t* target = d + (from - first) * 4;
        // (d × 0 + 127) >> 8 is 0: source-over of an opaque pixel is the pixel.
        if (runs[r].value == 255) std::memcpy(target, source + from * 4, (to - from) * 4);
        else sourceOverRow(target, source + from * 4, to - from);
    }
}

void sourceOverPackedRow(std::uint8_t* d, const std::uint32_t* source, std::size_t count)
{
    // The words' bytes lie in memory as the pixels' do, red first.
    static_assert(std::endian::native == std::endian::little);
    sourceOverRow(d, reinterpret_cast<const std::uint8_t*>(source), count);
}

void fillOpaqueRowsUncached(std::uint8_t* d, std::size_t rowBytes, std::size_t rows, std::size_t count, int r, int g, int b)
{
#if defined(__SSE2__)
    const std::uint8_t pixel[4] = {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b), 255};
    std::int32_t word;
    std::memcpy(&word, pixel, 4);
    const __m128i block = _mm_set1_epi32(word);
    for (std::size_t row = 0; row < rows; ++row, d += rowBytes) {
        std::uint8_t* p = d;
        std::uint8_t* const stop = d + count * 4;
        // Pixels up to the first 16-byte boundary, then whole blocks past the caches, then
        // the rest.
        while (p < stop && (reinterpret_cast<std::uintptr_t>(p) & 15) != 0) {
            std::memcpy(p, pixel, 4);
            p += 4;
        }
        for (; stop - p >= 16; p += 16) _mm_stream_si128(reinterpret_cast<__m128i*>(p), block);
        for (; p < stop; p += 4) std::memcpy(p, pixel, 4);
    }
    // Later ordinary stores and loads see the streamed bytes in order.
    _mm_sfence();
#else
    for (std::size_t row = 0; row < rows; ++row, d += rowBytes) sourceOverSpan(d, count, r, g, b, 255);
#endif
}

void blendPixel(std::uint8_t* d, const std::uint8_t* s, int mode)
{
    if (mode < 0 || mode >= kBlendModeCount) return;
    const int sa = s[3];
    const int da = d[3];
    if (mode == 11 || mode == 12) {
        const int k = mode == 11 ? sa : 255 - sa;
        for (int i = 0; i < 4; ++i) d[i] = static_cast<std::uint8_t>((d[i] * k + 127) >> 8);
        return;
    }
    if (mode >= 4 && sa == 0) return;
    if (mode == 10) {
        const int grey = (d[0] + 2 * d[1] + d[2]) >> 2;
        for (int i = 0; i < 3; ++i)
            d[i] = static_cast<std::uint8_t>(std::min(clampByte((d[i] * (255 - sa) + s[i] * grey) >> 8), da));
        return;
    }
    int alpha;
    if (mode <= 1) alpha = ((da * (255 - sa) + 127) >> 8) + sa;
    else if (mode == 2) alpha = (255 * da + 127) >> 8;
    else if (mode == 3) alpha = (sa * da + (255 - sa) * da + 127) >> 8;
    else alpha = unionAlpha(sa, da);
    alpha = clampByte(alpha);
    int colour[3];
    for (int i = 0; i < 3; ++i) colour[i] = std::min(clampByte(blendChannel(mode, d[i], s[i], da, sa, alpha)), alpha);
    for (int i = 0; i < 3; ++i) d[i] = static_cast<std::uint8_t>(colour[i]);
    d[3] = static_cast<std::uint8_t>(alpha);
}

}  // namespace gs::plat::graphics
