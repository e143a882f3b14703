#pragma once
// The per-pixel arithmetic that every drawing surface shares: the blend modes over
// premultiplied 8-bit RGBA pixels (red, green, blue, alpha in memory order). The software
// rasteriser of the editor and the native drawing stand-in both call these, so the two give
// the same bytes for the same drawing.
//
// Every result is saturated to 0..255 and colour channels are kept at or below the result's
// alpha, so a pixel written here is always valid premultiplied data, whatever the inputs.
//
// THREADS: pure functions; any thread.

#include "platform/graphics/CoverageRuns.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gs::plat::graphics {

// Blend modes by number: 0 selected (drawn as normal), 1 normal, 2 multiply, 3 screen,
// 4 overlay, 5 darken, 6 lighten, 7 colour dodge, 8 colour burn, 9 difference, 10 colour,
// 11 alpha (keep the destination where the source is), 12 erase. Other numbers leave the
// destination unchanged.
inline constexpr int kBlendModeCount = 13;

// Blends the source pixel `s` into the destination pixel `d` (4 bytes each) with `mode`.
void blendPixel(std::uint8_t* d, const std::uint8_t* s, int mode);

// Source-over of a premultiplied source (r, g, b, a) into `d`: the normal mode, inline.
inline void sourceOver(std::uint8_t* d, int r, int g, int b, int a)
{
    const int k = 255 - a;
    d[0] = static_cast<std::uint8_t>(((d[0] * k + 127) >> 8) + r);
    d[1] = static_cast<std::uint8_t>(((d[1] * k + 127) >> 8) + g);
    d[2] = static_cast<std::uint8_t>(((d[2] * k + 127) >> 8) + b);
    d[3] = static_cast<std::uint8_t>(((d[3] * k + 127) >> 8) + a);
}

// sourceOver of a source pixel packed in one word (red in the low byte, as the bytes lie in
// memory on a little-endian machine): the same bytes, with one load and one store, both
// channel pairs in one multiply each. Single pixels are most of an antialiased edge.
inline void sourceOverPacked(std::uint8_t* d, std::uint32_t source)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::uint32_t pixel;
        std::memcpy(&pixel, d, 4);
        const std::uint32_t k = 255 - (source >> 24);
        // Each 16-bit lane holds at most 255 × 255 + 127, so the pairs never carry into
        // each other.
        const std::uint32_t redBlue = (((pixel & 0x00FF00FFu) * k + 0x007F007Fu) >> 8) & 0x00FF00FFu;
        const std::uint32_t greenAlpha = ((pixel >> 8 & 0x00FF00FFu) * k + 0x007F007Fu) & 0xFF00FF00u;
        const std::uint32_t kept = redBlue | greenAlpha;
        // Byte-wise sum, each byte wrapping on its own as sourceOver's byte stores do.
        const std::uint32_t sum = ((kept & 0x7F7F7F7Fu) + (source & 0x7F7F7F7Fu)) ^ ((kept ^ source) & 0x80808080u);
        std::memcpy(d, &sum, 4);
    } else {
        sourceOver(d, static_cast<int>(source & 255), static_cast<int>(source >> 8 & 255),
                   static_cast<int>(source >> 16 & 255), static_cast<int>(source >> 24));
    }
}

// sourceOverPacked of one packed source pixel into the `count` pixels (at most three) from
// `d` on: the same bytes, two pixels at a time, reading and writing those pixels alone. The
// runs of an antialiased edge are mostly one to three pixels long.
inline void sourceOverFew(std::uint8_t* d, std::size_t count, std::uint32_t source)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i s = _mm_set1_epi32(static_cast<int>(source));
    const __m128i keep = _mm_set1_epi16(static_cast<short>(255 - (source >> 24)));
    const __m128i half = _mm_set1_epi16(127);
    // d × k + 127 is at most 65152, so the 16-bit lanes hold it exactly; the byte sum with the
    // source wraps as sourceOverPacked's does.
    auto blend = [&](__m128i pixels) {
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pixels, zero), keep), half), 8);
        return _mm_add_epi8(_mm_packus_epi16(lo, zero), s);
    };
    if (count >= 2) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), blend(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d))));
        d += 8;
        count -= 2;
    }
    if (count == 1) {
        std::int32_t pixel;
        std::memcpy(&pixel, d, 4);
        pixel = _mm_cvtsi128_si32(blend(_mm_cvtsi32_si128(pixel)));
        std::memcpy(d, &pixel, 4);
    }
#else
    for (std::size_t i = 0; i < count; ++i) sourceOverPacked(d + i * 4, source);
#endif
}

// Source-over of the one premultiplied source pixel (r, g, b, a) into `count` pixels from
// `d` on: the same bytes as sourceOver pixel by pixel (an opaque source is a copy), in wide
// steps.
void sourceOverSpan(std::uint8_t* d, std::size_t count, int r, int g, int b, int a);

// sourceOver of the `count` premultiplied source pixels from `source` on (4 bytes each, as
// the destination's) into the `count` pixels from `d` on, a source of alpha 0 leaving its
// pixel as it is: the same bytes, four pixels at a time. A buffer is composited so.
void sourceOverRow(std::uint8_t* d, const std::uint8_t* source, std::size_t count);

// The stretches of a row of `count` premultiplied pixels that hold anything, in order: each
// run's value is 255 when every pixel in it is opaque and 1 when some are not (some may be
// transparent); the pixels between runs are all transparent. Pixels are taken four at a
// time, so a group of four that is not all of one kind belongs to a partial run. At most
// `capacity` runs (at least 1) are written: the last one then reaches to the last group that
// is not transparent, as a partial run. Answers the number of runs written.
std::uint32_t alphaRuns(const std::uint8_t* row, std::size_t count, CoverageRun<std::uint8_t>* runs, std::uint32_t capacity);

// sourceOverRow of the source row's pixels `first` to `first + count` (exclusive) into the
// `count` pixels from `d` on, through the runs alphaRuns gave for that source row (`source` is
// its first pixel): opaque runs are copied, partial runs blended and the pixels between them
// left alone. The same bytes as sourceOverRow, without reading what the runs say is empty.
void sourceOverRowRuns(std::uint8_t* d, const std::uint8_t* source, std::size_t first, std::size_t count,
                       const CoverageRun<std::uint8_t>* runs, std::uint32_t runCount);

// sourceOverPacked of `count` source pixels, one word each, into the `count` pixels from `d`
// on, a source of alpha 0 leaving its pixel as it is: the same bytes, four pixels at a time.
// A row of resampled image pixels is drawn so.
void sourceOverPackedRow(std::uint8_t* d, const std::uint32_t* source, std::size_t count);

// Writes `rows` rows of `count` copies of the opaque pixel (r, g, b, 255), the first row at
// `d`, each `rowBytes` after the last: the bytes sourceOverSpan gives, written past the
// caches where the processor allows, for fills much larger than the caches (reading each
// line into the cache before overwriting it would double the memory traffic).
void fillOpaqueRowsUncached(std::uint8_t* d, std::size_t rowBytes, std::size_t rows, std::size_t count, int r, int g, int b);

// Source-over of straight colour channels (0..1) at coverage-and-alpha weight `f` (0..255):
// the source pixel is (trunc(r × f), trunc(g × f), trunc(b × f), trunc(f)).
inline void composeOver(std::uint8_t* d, float r, float g, float b, float f)
{
    sourceOver(d, static_cast<int>(r * f), static_cast<int>(g * f), static_cast<int>(b * f), static_cast<int>(f));
}

// The same source pixel blended with `mode`; modes 0 and 1 are source-over.
inline void composeWithMode(std::uint8_t* d, float r, float g, float b, float f, int mode)
{
    if (mode <= 1) {
        composeOver(d, r, g, b, f);
        return;
    }
    const std::uint8_t s[4] = {static_cast<std::uint8_t>(static_cast<int>(r * f)), static_cast<std::uint8_t>(static_cast<int>(g * f)),
                               static_cast<std::uint8_t>(static_cast<int>(b * f)), static_cast<std::uint8_t>(static_cast<int>(f))};
    blendPixel(d, s, mode);
}

}  // namespace gs::plat::graphics
