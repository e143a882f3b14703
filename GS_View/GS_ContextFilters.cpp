// Image filters of the drawing context: one-pole smoothing, Gaussian blur, brightness and
// contrast, gamma, noise, hue and saturation. Each works in place on the whole buffer.
#include "GS_View/GS_Context.h"

#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Row a of the table holds U(a, c) for c = 0..a; built once, read-only afterwards.
struct UnpremultiplyTable {
    std::array<std::uint8_t, 32896> values{};
    std::array<std::uint16_t, 256> rowStart{};
    UnpremultiplyTable()
    {
        std::size_t at = 0;
        for (int a = 0; a < 256; ++a) {
            rowStart[static_cast<std::size_t>(a)] = static_cast<std::uint16_t>(at);
            for (int c = 0; c <= a; ++c)
                values[at++] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255, (255 * c + c / 2) / a));
        }
    }
};

const UnpremultiplyTable& unpremultiplyTable()
{
    static const UnpremultiplyTable table;
    return table;
}

// v / 255 for every byte v, worked out by the compiler with the rounding of the division.
struct ByteUnits {
    float of[256];
    constexpr ByteUnits() : of{}
    {
        for (int v = 0; v < 256; ++v) of[v] = static_cast<float>(v) / 255.0f;
    }
};

constexpr ByteUnits kByteUnits;

std::uint8_t toByte(float v)
{
    if (!(v > 0)) return 0;
    return v >= 255 ? 255 : static_cast<std::uint8_t>(v);
}

// The one-pole passes. Along a line a state of four floats starts at 0; at each pixel
// state += (pixel - state) * k, and the pixel becomes the state truncated to 0..255, with k
// growing by a fixed step per pixel. Every line of a pass sees the same k at the same position,
// so the k of each position is accumulated once per pass into a table.
//
// Much of an image these passes smooth is often transparent (a trace's glow on an empty
// graph), and the passes keep the bytes of the plain recursion while skipping it:
// - a zero pixel under a state whose channels are all below 1 stays zero, so the pixel is
//   not written, and the state's decay over such a stretch is only worked out when a pixel
//   that is not zero follows on the same line;
// - a state below `idleBelow` acts as zero: a pixel of at least 1 swamps it (pixel - state
//   rounds to the pixel, and the state plus pixel × k rounds to pixel × k, for every k of the
//   pass), and a zero pixel keeps it below the limit; so a stretch long enough to bring any
//   state below 1 under it clears the state instead of decaying it pixel by pixel.
// Both need every k of the pass in (0, 2), where the state only shrinks towards the pixels;
// other ks take the plain recursion.
//
// Columns are smoothed a row at a time, every column's state side by side, so that the work
// runs over contiguous memory; rows four at a time side by side, a lane per row and channel.

constexpr std::int32_t kChunk = 4;   // pixels smoothed side by side, and tested together
constexpr std::int32_t kGroup = 16;  // columns tested together before their chunks are

enum class Direction { LeftToRight, RightToLeft, TopToBottom, BottomToTop };

std::uint8_t truncatedByte(float v)
{
    // toByte, with the conversion outside the branches.
    const float c = v > 0 ? (v < 255 ? v : 255.0f) : 0.0f;
    return static_cast<std::uint8_t>(static_cast<std::int32_t>(c));
}

struct PassPlan {
    const float* ks;  // k per position along the pass
    bool skipping;    // every k in (0, 2)
    float idleBelow;
    // Zero pixels after which a state below 1 is surely below idleBelow.
    std::int32_t settleSteps;
};

struct PassScratch {
    std::vector<float> k;
    std::vector<float> state;          // four floats per column
    std::vector<std::uint8_t> quiet;   // per chunk of columns: every channel of its state below 1
    std::vector<std::int32_t> last;    // per chunk of columns: the last row its state took
    std::vector<std::uint8_t> spare;   // the rows a band has beyond the last
};

PassScratch& passScratch()
{
    static thread_local PassScratch s;
    return s;
}

PassPlan planPass(std::vector<float>& ks, std::int32_t count, float k, float step)
{
    ks.resize(static_cast<std::size_t>(count));
    float low = k, high = k;
    for (std::int32_t i = 0; i < count; ++i, k += step) {
        ks[static_cast<std::size_t>(i)] = k;
        low = std::min(low, k);
        high = std::max(high, k);
    }
    const bool skipping = low > 0 && high < 2;
    const float idleBelow = std::min(1.0f, low) * 0x1p-26f;
    // Over a zero pixel a state s becomes s (1 - k) within two roundings: its magnitude shrinks
    // at least by `shrink` per pixel.
    const double shrink = (std::max(std::fabs(1.0 - low), std::fabs(1.0 - high)) + 0x1p-23) * (1 + 0x1p-24);
    std::int32_t settleSteps = std::numeric_limits<std::int32_t>::max();
    if (skipping && shrink < 1) settleSteps = static_cast<std::int32_t>(std::min(1e9, std::ceil(std::log(idleBelow) / std::log(shrink)) + 1));
    return {ks.data(), skipping, idleBelow, settleSteps};
}

bool zeroBytes(const std::uint8_t* p, std::size_t n)
{
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t v;
        std::memcpy(&v, p + i, 8);
        any |= v;
    }
    for (; i < n; ++i) any |= p[i];
    return any == 0;
}

// Whether every one of `n` floats lies strictly between -limit and limit (a NaN does not).
bool belowAll(const float* s, std::int32_t n, float limit)
{
    std::int32_t i = 0;
    bool below = true;
#if defined(__SSE2__)
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 l = _mm_set1_ps(limit);
    for (; i + 4 <= n; i += 4)
        below &= _mm_movemask_ps(_mm_cmplt_ps(_mm_and_ps(_mm_loadu_ps(s + i), magnitude), l)) == 0xF;
#endif
    for (; i < n; ++i) below &= std::fabs(s[i]) < limit;
    return below;
}

// The state `s` (`n` floats, each below 1) over zero pixels at positions from..to-1.
void decayOver(float* s, std::int32_t n, const PassPlan& plan, std::int32_t from, std::int32_t to)
{
    if (to - from >= plan.settleSteps) {
        std::fill(s, s + n, 0.0f);
        return;
    }
    for (std::int32_t i = from; i < to; ++i) {
        const float k = plan.ks[i];
        for (std::int32_t j = 0; j < n; ++j) s[j] += (0.0f - s[j]) * k;
    }
}

// `n` floats of state over `n` bytes of one position.
void onePoleBytes(float* s, std::uint8_t* p, std::int32_t n, float k)
{
    for (std::int32_t j = 0; j < n; ++j) {
        s[j] += (static_cast<float>(p[j]) - s[j]) * k;
        p[j] = truncatedByte(s[j]);
    }
}

#if defined(__SSE2__)
// The same arithmetic four channels at a time: (pixel - state) * k added to the state, and the
// state limited as truncatedByte limits it (a NaN gives 0).
[[gnu::always_inline]] inline __m128 onePoleLanes(__m128 s, __m128i pixel, __m128 k, __m128i& out)
{
    s = _mm_add_ps(s, _mm_mul_ps(_mm_sub_ps(_mm_cvtepi32_ps(pixel), s), k));
    const __m128 limited = _mm_and_ps(_mm_cmpgt_ps(s, _mm_setzero_ps()), _mm_min_ps(s, _mm_set1_ps(255.0f)));
    out = _mm_cvttps_epi32(limited);
    return s;
}
#endif

#if defined(__SSE2__)
// kChunk pixels' bytes side by side, each pixel with its own four floats of state, at one k.
[[gnu::always_inline]] inline __m128i onePoleSixteen(float* s, __m128i bytes, float k)
{
    static_assert(kChunk == 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_unpacklo_epi8(bytes, zero), high = _mm_unpackhi_epi8(bytes, zero);
    const __m128 kv = _mm_set1_ps(k);
    __m128i o0, o1, o2, o3;
    _mm_storeu_ps(s, onePoleLanes(_mm_loadu_ps(s), _mm_unpacklo_epi16(low, zero), kv, o0));
    _mm_storeu_ps(s + 4, onePoleLanes(_mm_loadu_ps(s + 4), _mm_unpackhi_epi16(low, zero), kv, o1));
    _mm_storeu_ps(s + 8, onePoleLanes(_mm_loadu_ps(s + 8), _mm_unpacklo_epi16(high, zero), kv, o2));
    _mm_storeu_ps(s + 12, onePoleLanes(_mm_loadu_ps(s + 12), _mm_unpackhi_epi16(high, zero), kv, o3));
    return _mm_packus_epi16(_mm_packs_epi32(o0, o1), _mm_packs_epi32(o2, o3));
}
#endif

// A chunk of kChunk neighbouring pixels, each with its own state, at one k.
void onePoleChunk(float* s, std::uint8_t* p, float k)
{
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), onePoleSixteen(s, bytes, k));
#else
    onePoleBytes(s, p, kChunk * 4, k);
#endif
}

// One pixel of each of kChunk lines (`p[r]`), each line with its own state, at one k.
[[gnu::always_inline]] inline void onePoleAcross(float* s, std::uint8_t* const* p, float k)
{
#if defined(__SSE2__)
    std::int32_t w[kChunk];
    for (std::int32_t r = 0; r < kChunk; ++r) std::memcpy(&w[r], p[r], 4);
    const __m128i bytes = _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_cvtsi32_si128(w[0]), _mm_cvtsi32_si128(w[1])),
                                             _mm_unpacklo_epi32(_mm_cvtsi32_si128(w[2]), _mm_cvtsi32_si128(w[3])));
    __m128i out = onePoleSixteen(s, bytes, k);
    for (std::int32_t r = 0; r < kChunk; ++r, out = _mm_srli_si128(out, 4)) {
        const std::int32_t word = _mm_cvtsi128_si32(out);
        std::memcpy(p[r], &word, 4);
    }
#else
    for (std::int32_t r = 0; r < kChunk; ++r) onePoleBytes(s + 4 * r, p[r], 4, k);
#endif
}

// Rows, kChunk at a time side by side, two such bands stretch by stretch so that their
// recursions overlap. The lines past the last row are a scratch line.
void rowPasses(std::uint8_t* pixels, std::int32_t width, std::int32_t height, bool backwards, const PassPlan& plan,
               PassScratch& scratch)
{
    constexpr std::int32_t kBands = 2;
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(width) * 4;
    scratch.spare.assign(static_cast<std::size_t>(row), 0);
    // The lowest byte of `n` positions from `at` on, whichever way the pass runs.
    auto lowest = [&](std::int32_t at, std::int32_t n) { return (backwards ? width - at - n : at) * 4; };
    auto offsetOf = [&](std::int32_t at) { return (backwards ? width - 1 - at : at) * 4; };
    for (std::int32_t top = 0; top < height; top += kBands * kChunk) {
        std::uint8_t* lines[kBands][kChunk];
        for (std::int32_t u = 0; u < kBands; ++u)
            for (std::int32_t r = 0; r < kChunk; ++r) {
                const std::int32_t y = top + u * kChunk + r;
                lines[u][r] = y < height ? pixels + y * row : scratch.spare.data();
            }
        float state[kBands][kChunk * 4] = {};
        bool quiet[kBands] = {true, true};
        std::int32_t last[kBands] = {-1, -1};
        for (std::int32_t at = 0; at < width; at += kChunk) {
            const std::int32_t n = std::min(kChunk, width - at);
            const std::int32_t from = lowest(at, n);
            for (std::int32_t u = 0; u < kBands; ++u) {
                if (top + u * kChunk >= height) break;
                if (plan.skipping && quiet[u]) {
                    bool zero = true;
                    for (std::int32_t r = 0; r < kChunk; ++r) zero &= zeroBytes(lines[u][r] + from, static_cast<std::size_t>(n) * 4);
                    if (zero) continue;
                }
                float* s = state[u];
                decayOver(s, kChunk * 4, plan, last[u] + 1, at);
                for (std::int32_t i = 0; i < n; ++i) {
                    const std::int32_t offset = offsetOf(at + i);
                    std::uint8_t* p[kChunk];
                    for (std::int32_t r = 0; r < kChunk; ++r) p[r] = lines[u][r] + offset;
                    onePoleAcross(s, p, plan.ks[at + i]);
                }
                last[u] = at + n - 1;
                quiet[u] = belowAll(s, kChunk * 4, 1.0f);
            }
        }
    }
}

// Columns, a row at a time, with every column's state side by side.
void columnPasses(std::uint8_t* pixels, std::int32_t width, std::int32_t height, bool backwards, const PassPlan& plan,
                  PassScratch& scratch)
{
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(width) * 4;
    const std::int32_t chunks = (width + kChunk - 1) / kChunk;
    constexpr std::int32_t perGroup = kGroup / kChunk;
    scratch.state.assign(static_cast<std::size_t>(chunks) * kChunk * 4, 0.0f);
    // Padded to whole groups, so that a group's flags are read at once.
    scratch.quiet.assign(static_cast<std::size_t>(chunks + perGroup), 1);
    scratch.last.assign(static_cast<std::size_t>(chunks), -1);
    float* states = scratch.state.data();
    std::uint8_t* quiet = scratch.quiet.data();
    std::int32_t* last = scratch.last.data();
    std::uint8_t allQuiet[perGroup];
    std::fill(allQuiet, allQuiet + perGroup, 1);
    for (std::int32_t i = 0; i < height; ++i) {
        std::uint8_t* line = pixels + (backwards ? height - 1 - i : i) * row;
        const float k = plan.ks[i];
        for (std::int32_t g = 0; g < chunks; g += perGroup) {
            const std::int32_t groupBytes = std::min(kGroup, width - g * kChunk) * 4;
            if (plan.skipping && std::memcmp(quiet + g, allQuiet, perGroup) == 0 &&
                zeroBytes(line + g * kChunk * 4, static_cast<std::size_t>(groupBytes)))
                continue;
            for (std::int32_t c = g; c < std::min(chunks, g + perGroup); ++c) {
                const std::int32_t n = std::min(kChunk, width - c * kChunk) * 4;
                std::uint8_t* p = line + c * kChunk * 4;
                float* s = states + c * kChunk * 4;
                if (plan.skipping && quiet[c] && zeroBytes(p, static_cast<std::size_t>(n))) continue;
                decayOver(s, n, plan, last[c] + 1, i);
                if (n == kChunk * 4) onePoleChunk(s, p, k);
                else onePoleBytes(s, p, n, k);
                last[c] = i;
                quiet[c] = belowAll(s, n, 1.0f);
            }
        }
    }
}

// One pass over every line of the buffer, k from `k` growing by `step` per pixel.
void passes(std::uint8_t* pixels, std::int32_t width, std::int32_t height, Direction d, float k, float step)
{
    if (pixels == nullptr || width <= 0 || height <= 0) return;
    PassScratch& scratch = passScratch();
    const bool rows = d == Direction::LeftToRight || d == Direction::RightToLeft;
    const PassPlan plan = planPass(scratch.k, rows ? width : height, k, step);
    if (rows) rowPasses(pixels, width, height, d == Direction::RightToLeft, plan, scratch);
    else columnPasses(pixels, width, height, d == Direction::BottomToTop, plan, scratch);
}

void storePremultiplied(std::uint8_t* p, const float rgb[3], float a)
{
    const int a8 = static_cast<int>(a * 255) & 255;
    for (int ch = 0; ch < 3; ++ch) p[ch] = static_cast<std::uint8_t>(std::min<int>(toByte(rgb[ch] * static_cast<float>(a8)), a8));
    p[3] = static_cast<std::uint8_t>(a8);
}

float noiseUnit(std::uint32_t s)
{
    const std::uint32_t bits = 0x3F800000u | (s & 0x7FFFFFu);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

struct NoiseState {
    std::uint32_t s1 = 0;
    std::uint32_t s2 = 0;
};

}  // namespace

std::uint8_t GS_Context::unpremultiplied(std::uint8_t a, std::uint8_t c)
{
    return unpremultiplyRow(a)[std::min(c, a)];
}

const std::uint8_t* GS_Context::unpremultiplyRow(std::uint8_t a)
{
    const UnpremultiplyTable& t = unpremultiplyTable();
    return t.values.data() + t.rowStart[a];
}

const float* GS_Context::byteUnits() { return kByteUnits.of; }

void GS_Context::blurOnePole(float amount, float axes)
{
    if (pixels == nullptr || !std::isfinite(amount) || !std::isfinite(axes)) return;
    const float k = 1 - amount;
    int m = static_cast<int>(std::clamp(axes, -1.0f, 2.0f) * 3);
    if (m == 3) m = 2;
    if (m != 1) {
        passes(pixels, width, height, Direction::LeftToRight, k, 0);
        passes(pixels, width, height, Direction::RightToLeft, k, 0);
    }
    if (m != 2) {
        passes(pixels, width, height, Direction::TopToBottom, k, 0);
        passes(pixels, width, height, Direction::BottomToTop, k, 0);
    }
}

void GS_Context::blurOnePoleRamped(float a, float b, float c, float d, float e, float f, float g, float h)
{
    if (pixels == nullptr || width == 0 || height == 0) return;
    for (float v : {a, b, c, d, e, f, g, h})
        if (!std::isfinite(v)) return;
    const auto w = static_cast<float>(width), hh = static_cast<float>(height);
    if (a > 0 || e > 0) passes(pixels, width, height, Direction::LeftToRight, 1 - a, ((1 - e) - (1 - a)) / w);
    if (b > 0 || f > 0) passes(pixels, width, height, Direction::RightToLeft, 1 - b, ((1 - f) - (1 - b)) / w);
    if (c > 0 || g > 0) passes(pixels, width, height, Direction::TopToBottom, 1 - c, ((1 - g) - (1 - c)) / hh);
    if (d > 0 || h > 0) passes(pixels, width, height, Direction::BottomToTop, 1 - d, ((1 - h) - (1 - d)) / hh);
}

void GS_Context::blurOnePoleAxes(float a, float b, float c, float d)
{
    if (pixels == nullptr) return;
    for (float v : {a, b, c, d})
        if (!std::isfinite(v)) return;
    if (a > 0) passes(pixels, width, height, Direction::LeftToRight, 1 - a, 0);
    if (b > 0) passes(pixels, width, height, Direction::RightToLeft, 1 - b, 0);
    if (c > 0) passes(pixels, width, height, Direction::TopToBottom, 1 - c, 0);
    if (d > 0) passes(pixels, width, height, Direction::BottomToTop, 1 - d, 0);
}

void GS_Context::blurOnePoleSymmetric(float amount)
{
    if (pixels == nullptr || !std::isfinite(amount)) return;
    const float a = amount;
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(width) * 4;
    auto pass = [a](std::uint8_t* p, std::int32_t count, std::ptrdiff_t stride) {
        float y[3] = {0, 0, 0};
        for (std::int32_t i = 0; i < count; ++i, p += stride)
            for (int ch = 0; ch < 3; ++ch) {
                y[ch] = static_cast<float>(p[ch]) * (1 - a) - y[ch] * a;
                // Kept finite before the conversion; the low 8 bits are stored as computed.
                y[ch] = std::clamp(y[ch], -1e9f, 1e9f);
                p[ch] = static_cast<std::uint8_t>(static_cast<std::int64_t>(y[ch]) & 255);
            }
    };
    for (std::int32_t r = 0; r < height; ++r) {
        pass(pixels + r * row, width, 4);
        pass(pixels + r * row + (width - 1) * 4, width, -4);
    }
    for (std::int32_t x = 0; x < width; ++x) {
        pass(pixels + x * 4, height, row);
        pass(pixels + (height - 1) * row + x * 4, height, -row);
    }
}

void GS_Context::adjustBrightnessContrast(float brightness, float contrast)
{
    if (pixels == nullptr) return;
    const float* unit = byteUnits();
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* p = pixels + i * 4;
        if (p[3] == 0) {
            p[0] = p[1] = p[2] = 0;
            continue;
        }
        const float a = unit[p[3]];
        const int a8 = static_cast<int>(a * 255) & 255;
        for (int ch = 0; ch < 3; ++ch) {
            const float x = unit[p[ch]] / a;
            float y = (x - 0.5f) * (contrast + 1) + (brightness + 0.5f);
            y = std::isnan(y) ? 0.0f : std::clamp(y, 0.0f, 1.0f);
            p[ch] = static_cast<std::uint8_t>(y * static_cast<float>(a8));
        }
        p[3] = static_cast<std::uint8_t>(a8);
    }
}

void GS_Context::applyGamma(float gamma)
{
    if (pixels == nullptr || !std::isfinite(gamma) || gamma == 0) return;
    std::uint8_t curve[256];
    for (int v = 0; v < 256; ++v) {
        const double t = std::pow(v / 255.0, 1.0 / gamma) * 255.0 + 0.5;
        curve[v] = static_cast<std::uint8_t>(std::isfinite(t) ? std::clamp(t, 0.0, 255.0) : 0.0);
    }
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* p = pixels + i * 4;
        const int a = p[3];
        const std::uint8_t* straight = unpremultiplyRow(p[3]);
        for (int ch = 0; ch < 3; ++ch) p[ch] = static_cast<std::uint8_t>((curve[straight[std::min(p[ch], p[3])]] * a + 127) >> 8);
    }
}

namespace {

// Sums of `taps` weighted floats: out[j] = Σ weights[t] · in[j + t · step] over t in tap order,
// for j < count. The taps go four to a pass along contiguous floats, each sum taking its terms
// in the same order as a tap-by-tap loop over one pixel.
void sumTaps(const float* in, std::ptrdiff_t step, const float* weights, int taps, float* out, std::size_t count)
{
    std::fill(out, out + count, 0.0f);
    int t = 0;
    for (; t + 4 <= taps; t += 4) {
        const float w0 = weights[t], w1 = weights[t + 1], w2 = weights[t + 2], w3 = weights[t + 3];
        const float* s0 = in + t * step;
        const float *s1 = s0 + step, *s2 = s1 + step, *s3 = s2 + step;
        for (std::size_t j = 0; j < count; ++j) out[j] = (((out[j] + w0 * s0[j]) + w1 * s1[j]) + w2 * s2[j]) + w3 * s3[j];
    }
    for (; t < taps; ++t) {
        const float w = weights[t];
        const float* s = in + t * step;
        for (std::size_t j = 0; j < count; ++j) out[j] += w * s[j];
    }
}

// `count` blurred pixels (four sums each) back to bytes, colour kept within alpha.
void storeBlurred(const float* sums, std::int32_t count, std::uint8_t* to)
{
    for (std::int32_t i = 0; i < count; ++i, sums += 4, to += 4) {
        const float alpha = std::min(255.0f, sums[3]);
        for (int ch = 0; ch < 3; ++ch) to[ch] = toByte(std::min(alpha, sums[ch]));
        to[3] = toByte(alpha);
    }
}

}  // namespace

// Rows, then columns, each pass reading the bytes the one before wrote. The pixels beyond the
// buffer count as zero: the scratch rows carry `half` zero pixels on either side, so every
// tap is summed (a zero adds nothing) and the inner loops have no bounds to test. The column
// pass copies strips of kStripPixels columns into contiguous rows, so it too sums along
// contiguous memory. The scratch is the thread's own and kept between calls.
void GS_Context::gaussBlur(float radius)
{
    if (pixels == nullptr || width == 0 || height == 0 || !std::isfinite(radius)) return;
    const float r = std::max(1.0f, radius);
    int half = static_cast<int>(std::min(0.5f + r, 1e6f));
    if (half > 15) {
        static thread_local bool logged = false;
        if (!logged) {
            logged = true;
            GS_STD::printf("gaussBlur: radius %f limited to 15 pixels", r);
        }
        half = 15;
    }
    const float sigma = r / 3;
    const int taps = 2 * half + 1;
    float weights[31];
    float sum = 0;
    for (int i = -half; i <= half; ++i) {
        weights[i + half] = std::exp(-static_cast<float>(i * i) / (2 * sigma * sigma));
        sum += weights[i + half];
    }
    for (int i = 0; i < taps; ++i) weights[i] /= sum;

    constexpr std::int32_t kStripPixels = 16;
    constexpr std::size_t kStripFloats = kStripPixels * 4;
    const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height), pad = static_cast<std::size_t>(half);
    const std::size_t rowSums = w * 4;
    // A padded row, half zero pixels either side; the strip, half zero rows above and below;
    // the sums of one row.
    const std::size_t rowFloats = rowSums + 8 * pad, stripFloats = (h + 2 * pad) * kStripFloats;
    static thread_local std::vector<float> scratch;
    scratch.assign(rowFloats + stripFloats + std::max(rowSums, kStripFloats), 0.0f);
    float* const padded = scratch.data();
    float* const strip = padded + rowFloats;
    float* const sums = strip + stripFloats;

    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(width) * 4;
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* line = pixels + y * row;
        std::copy(line, line + row, padded + pad * 4);
        sumTaps(padded, 4, weights, taps, sums, rowSums);
        storeBlurred(sums, width, line);
    }
    for (std::int32_t x0 = 0; x0 < width; x0 += kStripPixels) {
        const std::int32_t columns = std::min(kStripPixels, width - x0);
        for (std::int32_t y = 0; y < height; ++y) {
            const std::uint8_t* from = pixels + y * row + x0 * 4;
            std::copy(from, from + columns * 4, strip + (static_cast<std::size_t>(y) + pad) * kStripFloats);
        }
        for (std::int32_t y = 0; y < height; ++y) {
            sumTaps(strip + static_cast<std::size_t>(y) * kStripFloats, static_cast<std::ptrdiff_t>(kStripFloats), weights, taps, sums,
                    kStripFloats);
            storeBlurred(sums, columns, pixels + y * row + x0 * 4);
        }
    }
}

namespace {
template <typename Next>
void applyNoise(std::uint8_t* pixels, std::size_t count, Next&& next)
{
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* p = pixels + i * 4;
        const float n = next() * static_cast<float>(p[3]);
        for (int ch = 0; ch < 3; ++ch) p[ch] = toByte(std::clamp(static_cast<float>(p[ch]) + n, 0.0f, 255.0f));
    }
}
}  // namespace

void GS_Context::addNoise(float amount, float seed)
{
    if (pixels == nullptr || !std::isfinite(amount) || !std::isfinite(seed)) return;
    const float amp = (amount * 0.6f) * (amount * 0.6f);
    NoiseState s;
    s.s1 = static_cast<std::uint32_t>(static_cast<std::int64_t>(std::clamp(seed, -1e9f, 1e9f))) * 286734u;
    applyNoise(pixels, static_cast<std::size_t>(width) * static_cast<std::size_t>(height), [&] {
        const std::uint32_t t = s.s2 ^ 0x8C52Fu;
        s.s2 = t + s.s1 + 859219139u;
        s.s1 += 859219139u;
        return (noiseUnit(s.s2) - 1.5f) * amp;
    });
}

void GS_Context::addNoiseFast(float amount)
{
    if (pixels == nullptr || !std::isfinite(amount)) return;
    static thread_local NoiseState s;
    applyNoise(pixels, static_cast<std::size_t>(width) * static_cast<std::size_t>(height), [&] {
        const std::uint32_t old = s.s1;
        s.s1 = old + 859219139u;
        s.s2 = (s.s2 ^ 0x8C52Fu) + old + 859219139u;
        return (noiseUnit(s.s2) - 1) * 2 * amount - amount;
    });
}

void GS_Context::rotateHue(float hue, float saturation)
{
    if (pixels == nullptr || !std::isfinite(hue) || !std::isfinite(saturation)) return;
    const float* unit = byteUnits();
    const float c = hue >= 360 ? 0.0f : std::max(-7.0f, hue / 60);
    const float s = std::max(0.0f, saturation);
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* p = pixels + i * 4;
        if (p[3] == 0) continue;  // nothing to recolour, and no division by a zero alpha
        const float a = unit[p[3]];
        const float v = unit[std::max({p[0], p[1], p[2]})] / a;
        float rgb[3];
        GS_Colour::sectorToRGB(c, s, v, rgb);
        storePremultiplied(p, rgb, a);
    }
}

void GS_Context::adjustHSV(float shift, float dS, float dV, float)
{
    if (pixels == nullptr || !std::isfinite(shift) || !std::isfinite(dS) || !std::isfinite(dV)) return;
    const float* unit = byteUnits();
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* p = pixels + i * 4;
        if (p[3] == 0) continue;
        const float a = unit[p[3]];
        const float r = unit[p[0]] / a;
        const float g = unit[p[1]] / a;
        const float b = unit[p[2]] / a;
        const float v = std::max({r, g, b});
        const float delta = v - std::min({r, g, b});
        const float sat = v > 0 ? delta / v : 0.0f;
        float hue = 0;  // a grey has no hue and stays grey unless saturation is added
        if (delta > 0) {
            if (v == r) hue = (g - b) / delta;
            else if (v == g) hue = (b - r) / delta + 2;
            else hue = (r - g) / delta + 4;
        }
        hue *= 60;
        if (hue < 0) hue += 360;
        hue += shift;
        if (hue < 0) hue += 360;
        if (hue >= 360) hue -= 360;
        const float s2 = std::min(1.0f, std::max(0.0f, sat + dS));
        const float v2 = std::min(1.0f, std::max(0.0f, v + dV));
        const float c = hue >= 360 || hue < 0 ? 0.0f : hue / 60;
        float rgb[3];
        GS_Colour::sectorToRGB(c, s2, v2, rgb);
        storePremultiplied(p, rgb, a);
    }
}
