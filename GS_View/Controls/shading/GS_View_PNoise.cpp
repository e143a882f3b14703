#include "GS_View/Controls/shading/GS_View_PNoise.h"

#include "GS_View/GS_Context.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

const FixedString32 kGradientSlot[] = {"NoiseGradient"};

// --- gradient noise --------------------------------------------------------------------------------

constexpr std::int32_t kNoiseCells = 256;
constexpr std::int32_t kNoiseCellMask = kNoiseCells - 1;
constexpr double kNoiseOffset = 4096;
constexpr std::int32_t kNoiseEntries = kNoiseCells + kNoiseCells + 2;

struct NoiseTables {
    std::int32_t p[kNoiseEntries];
    double g1[kNoiseEntries];
    double g2[kNoiseEntries][2];
    double g3[kNoiseEntries][3];

    // Drawn from a generator of our own, seeded as an unseeded `random()` starts, so the
    // tables are those of a process that never touched the generator, whatever the host does.
    NoiseTables()
    {
        char state[128];
        random_data data;
        std::memset(&data, 0, sizeof data);
        std::memset(state, 0, sizeof state);
        initstate_r(1, state, sizeof state, &data);
        const auto next = [&] {
            std::int32_t v = 0;
            random_r(&data, &v);
            return v;
        };
        const auto r = [&] { return static_cast<double>((next() % (kNoiseCells + kNoiseCells)) - kNoiseCells) / kNoiseCells; };
        for (std::int32_t i = 0; i < kNoiseCells; ++i) {
            p[i] = i;
            g1[i] = r();
            for (double& c : g2[i]) c = r();
            normalise(g2[i], 2);
            for (double& c : g3[i]) c = r();
            normalise(g3[i], 3);
        }
        for (std::int32_t i = kNoiseCells - 1; i > 0; --i) std::swap(p[i], p[next() % kNoiseCells]);
        for (std::int32_t i = 0; i < kNoiseCells + 2; ++i) {
            p[kNoiseCells + i] = p[i];
            g1[kNoiseCells + i] = g1[i];
            std::copy(g2[i], g2[i] + 2, g2[kNoiseCells + i]);
            std::copy(g3[i], g3[i] + 3, g3[kNoiseCells + i]);
        }
    }

    // A vector of length 0 stays 0 rather than becoming NaN.
    static void normalise(double* v, int n)
    {
        double sum = 0;
        for (int i = 0; i < n; ++i) sum += v[i] * v[i];
        if (sum <= 0) return;
        const double length = std::sqrt(sum);
        for (int i = 0; i < n; ++i) v[i] /= length;
    }
};

const NoiseTables& noiseTables()
{
    static const NoiseTables tables;
    return tables;
}

double noiseCurve(double t) { return t * t * (3 - 2 * t); }
double noiseLerp(double t, double a, double b) { return a + t * (b - a); }

// One coordinate's place on the lattice: the cell and the next (wrapped), their permutation
// entries, and how far past the cell's start the coordinate lies, plain and smoothed.
// Coordinates beyond ±1e9 (or not finite) are out of range and give noise 0.
struct NoiseAxis {
    double fraction = 0;
    double smoothed = 0;
    std::int32_t cell0 = 0, cell1 = 0;
    std::int32_t perm0 = 0, perm1 = 0;
    bool inRange = false;
};

inline NoiseAxis noiseAxis(const NoiseTables& n, double c)
{
    NoiseAxis a;
    if (!(std::abs(c) <= 1e9)) return a;
    const double t = c + kNoiseOffset;
    // Within ±1e9 the whole part fits 32 bits.
    const auto whole = static_cast<std::int32_t>(t);
    a.cell0 = whole & kNoiseCellMask;
    a.cell1 = (a.cell0 + 1) & kNoiseCellMask;
    a.perm0 = n.p[a.cell0];
    a.perm1 = n.p[a.cell1];
    a.fraction = t - static_cast<double>(whole);
    a.smoothed = noiseCurve(a.fraction);
    a.inRange = true;
    return a;
}

// The noise at the point whose coordinates are `x` and `y`: the lattice cell's four
// gradients, blended by the smoothed fractions.
inline double noiseAt(const NoiseTables& n, const NoiseAxis& x, const NoiseAxis& y)
{
    if (!x.inRange || !y.inRange) return 0;
    const double rx0 = x.fraction, ry0 = y.fraction;
    const double rx1 = rx0 - 1, ry1 = ry0 - 1;
    const std::int32_t i = x.perm0, j = x.perm1;
    const std::int32_t b00 = n.p[i + y.cell0], b10 = n.p[j + y.cell0], b01 = n.p[i + y.cell1], b11 = n.p[j + y.cell1];
    const auto at = [&](std::int32_t b, double rx, double ry) { return rx * n.g2[b][0] + ry * n.g2[b][1]; };
    const double a = noiseLerp(x.smoothed, at(b00, rx0, ry0), at(b10, rx1, ry0));
    const double b = noiseLerp(x.smoothed, at(b01, rx0, ry1), at(b11, rx1, ry1));
    return noiseLerp(y.smoothed, a, b);
}

inline double noiseAt(const NoiseTables& n, double x, double y) { return noiseAt(n, noiseAxis(n, x), noiseAxis(n, y)); }

// Rows whose field is summed together, so that each column's lattice place is read once for
// them all.
constexpr std::int32_t kNoiseRowsTogether = 4;

}  // namespace

double perlinNoise2D(double x, double y) { return noiseAt(noiseTables(), x, y); }

std::int32_t perlinPermutation(std::int32_t i) { return i >= 0 && i < kNoiseEntries ? noiseTables().p[i] : -1; }

// --- noise filter ----------------------------------------------------------------------------------

GS_View_PNoise::GS_View_PNoise(GS_ViewMan* owner, const GS_Rect& rect)
    : GS_View_GraphicFilter(owner, rect, "PNoise", &GS_View_PNoise::create, kGradientSlot)
{
}

GS_View_PNoise::~GS_View_PNoise()
{
    if (field != nullptr) GS_MemoryRecord::release(field, kMemorySource, __LINE__);
}

GS_ViewControl* GS_View_PNoise::create(GS_ViewMan* owner, GS_Rect* rect)
{
    return new GS_View_PNoise(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_PNoise::getTypeName() { return "PNoise"; }

std::int32_t GS_View_PNoise::getProperties(GS_PropertyDescriptor* table)
{
    if (table == nullptr) return 0;
    table[0] = propertyRow(GS_PropertyKind::kInteger, "Octaves", nullptr, &octaves, 1, 9, 8, 1);
    table[1] = propertyRow(GS_PropertyKind::kFloat, "Alpha", nullptr, &alpha, 0, 9, 2, 0.1f);
    table[2] = propertyRow(GS_PropertyKind::kFloat, "Beta", nullptr, &beta, 0, 9, 2, 0.1f);
    table[3] = propertyRow(GS_PropertyKind::kFloat, "zoomX", nullptr, &zoomX, 0, 100, 1, 0.1f);
    table[4] = propertyRow(GS_PropertyKind::kFloat, "zoomY", nullptr, &zoomY, 0, 100, 1, 0.1f);
    table[5] = propertyRow(GS_PropertyKind::kBool, "ParentBounds", nullptr, &parentBounds, 0, 1, 1);
    return 6;
}

GS_Rect GS_View_PNoise::getPaintBounds()
{
    GS_ViewControl* above = parentControl();
    return parentBounds && above != nullptr ? *above->getBounds() : bounds;
}

double GS_View_PNoise::octaveSum(double x, double y) const
{
    const NoiseTables& tables = noiseTables();
    double sum = 0, scale = 1;
    const std::int32_t terms = std::clamp(octaves, 0, kMostOctaves);
    for (std::int32_t i = 0; i < terms; ++i) {
        if (scale != 0) sum += noiseAt(tables, x, y) / scale;
        scale *= alpha;
        x *= beta;
        y *= beta;
    }
    return std::isfinite(sum) ? sum : 0;
}

const float* GS_View_PNoise::fieldFor(std::int32_t w, std::int32_t h)
{
    if (field != nullptr && w == fieldWidth && h == fieldHeight && octaves == fieldOctaves && alpha == fieldAlpha &&
        beta == fieldBeta && zoomX == fieldZoomX && zoomY == fieldZoomY)
        return field;
    // The field, then the scratch its sums take: the columns' lattice places for every octave
    // and the sums of a few rows. One block, kept while the size stays, so that a change of
    // settings computes the field again without allocating.
    const auto columns = static_cast<std::uint64_t>(w);
    const std::uint64_t fieldBytes = (columns * static_cast<std::uint64_t>(h) * sizeof(float) + 7) / 8 * 8;
    const std::uint64_t axisBytes = columns * kMostOctaves * sizeof(NoiseAxis);
    if (field == nullptr || w != fieldWidth || h != fieldHeight) {
        if (field != nullptr) GS_MemoryRecord::release(field, kMemorySource, __LINE__);
        fieldWidth = fieldHeight = 0;
        field = static_cast<float*>(
            GS_MemoryRecord::tryAllocate(fieldBytes + axisBytes + kNoiseRowsTogether * columns * sizeof(double), kMemorySource, __LINE__));
        if (field == nullptr) return nullptr;
        fieldWidth = w;
        fieldHeight = h;
    }
    // The sums octaveSum gives, one evaluation per pixel kept for the normalisation, but with
    // each coordinate's lattice place worked out once per octave: the columns' in a table
    // before the rows, the rows' a few at a time. Every pixel still adds its octaves in order.
    const std::int32_t terms = std::clamp(octaves, 0, kMostOctaves);
    if (octaves > kMostOctaves) octavesLine.log("PNoise: %d octaves summed as %d", octaves, kMostOctaves);
    fieldOctaves = octaves;
    fieldAlpha = alpha;
    fieldBeta = beta;
    fieldZoomX = zoomX;
    fieldZoomY = zoomY;
    ++fieldComputations;
    auto* const xAxes = reinterpret_cast<NoiseAxis*>(reinterpret_cast<char*>(field) + fieldBytes);
    auto* const sums = reinterpret_cast<double*>(reinterpret_cast<char*>(field) + fieldBytes + axisBytes);
    const NoiseTables& tables = noiseTables();
    const float r = 1.0f / static_cast<float>(std::max(w, h));
    for (std::int32_t x = 0; x < w; ++x) {
        double c = static_cast<float>(x) * r * zoomX;
        for (std::int32_t k = 0; k < terms; ++k, c *= beta) xAxes[static_cast<std::size_t>(k) * columns + static_cast<std::size_t>(x)] = noiseAxis(tables, c);
    }
    double lo = 1, hi = 0;
    for (std::int32_t y0 = 0; y0 < h; y0 += kNoiseRowsTogether) {
        // Rows past the buffer are summed too and dropped: the loops keep a fixed shape.
        std::fill(sums, sums + kNoiseRowsTogether * columns, 0.0);
        double c[kNoiseRowsTogether];
        for (std::int32_t b = 0; b < kNoiseRowsTogether; ++b) c[b] = static_cast<float>(y0 + b) * r * zoomY;
        double scale = 1;
        for (std::int32_t k = 0; k < terms; ++k, scale *= alpha) {
            if (scale != 0) {
                NoiseAxis rows[kNoiseRowsTogether];
                for (std::int32_t b = 0; b < kNoiseRowsTogether; ++b) rows[b] = noiseAxis(tables, c[b]);
                const NoiseAxis* column = xAxes + static_cast<std::size_t>(k) * columns;
                const auto accumulate = [&](auto term) {
                    for (std::int32_t x = 0; x < w; ++x) {
                        const NoiseAxis& across = column[x];
                        for (std::int32_t b = 0; b < kNoiseRowsTogether; ++b)
                            sums[static_cast<std::size_t>(b) * columns + static_cast<std::size_t>(x)] += term(noiseAt(tables, across, rows[b]));
                    }
                };
                // A power of two has an exact reciprocal: multiplying by it rounds as dividing does.
                int exponent = 0;
                const double inverse = 1 / scale;
                if (std::isfinite(inverse) && std::abs(std::frexp(scale, &exponent)) == 0.5)
                    accumulate([inverse](double n) { return n * inverse; });
                else
                    accumulate([scale](double n) { return n / scale; });
            }
            for (double& coordinate : c) coordinate *= beta;
        }
        for (std::int32_t b = 0; b < kNoiseRowsTogether && y0 + b < h; ++b) {
            const double* rowSums = sums + static_cast<std::size_t>(b) * columns;
            float* out = field + static_cast<std::size_t>(y0 + b) * static_cast<std::size_t>(w);
            for (std::int32_t x = 0; x < w; ++x) {
                const double n = std::isfinite(rowSums[x]) ? rowSums[x] : 0;
                out[x] = static_cast<float>(n);
                lo = std::min(lo, n);
                hi = std::max(hi, n);
            }
        }
    }
    // Equal bounds leave nothing to spread: every pixel takes the low end.
    const double spread = hi > lo ? 1 / (hi - lo) : 0;
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    for (std::size_t i = 0; i < count; ++i)
        field[i] = static_cast<float>(std::clamp((static_cast<double>(field[i]) - lo) * spread, 0.0, 1.0));
    return field;
}

void GS_View_PNoise::paint(GS_Context* context, const GS_Rect& clip, bool drawIt, bool overlays, bool withSiblings)
{
    if (applies(getPaintBounds(), clip)) {
        if (GS_Context* target = parentOffscreen()) {
            if (target->getBuffer() == nullptr) {
                nullLine.log("Perlin on NULL");
            } else {
                startLine.log("start perlin");
                applyTo(target);
                finishLine.log("finish perlin");
            }
        }
    }
    GS_ViewControl::paint(context, clip, drawIt, overlays, withSiblings);
}

void GS_View_PNoise::applyTo(GS_Context* target)
{
    const std::int32_t w = target->getPixelWidth(), h = target->getPixelHeight(), row = target->getPixelRowLength();
    if (w < 1 || h < 1) return;
    const float* v = fieldFor(w, h);
    if (v == nullptr) return;
    std::uint8_t* pixels = target->getBuffer();
    GS_Colour* gradient = colours[0];
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            std::uint8_t* p = pixels + (static_cast<std::size_t>(y) * row + x) * 4;
            const std::int32_t a = p[3];
            const float n = v[x + y * w];
            if (gradient != nullptr) {
                sampled.setFromGradientAt(gradient, n);
                const auto a8 = static_cast<std::int32_t>(std::clamp(sampled.getAlpha(), 0.0f, 1.0f) * 255) & 255;
                const auto channel = [&](float c) {
                    const std::int32_t straight = static_cast<std::int32_t>(std::clamp(c, 0.0f, 1.0f) * static_cast<float>(a8)) & 255;
                    return static_cast<std::uint8_t>((straight * a + 127) >> 8);
                };
                p[0] = channel(sampled.getRed());
                p[1] = channel(sampled.getGreen());
                p[2] = channel(sampled.getBlue());
                p[3] = static_cast<std::uint8_t>((a8 * a + 127) >> 8);
            } else {
                const auto c = static_cast<std::uint8_t>(static_cast<std::int32_t>(static_cast<float>(a) * n) & 255);
                p[0] = p[1] = p[2] = c;
            }
        }
    }
}
