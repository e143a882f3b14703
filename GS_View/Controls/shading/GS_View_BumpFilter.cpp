#include "GS_View/Controls/shading/GS_View_BumpFilter.h"

#include "GS_View/GS_Context.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>

GS_View_BumpFilter::GS_View_BumpFilter(GS_ViewMan* owner, const GS_Rect& rect)
    : GS_View_GraphicFilter(owner, rect, "BumpFilter", &GS_View_BumpFilter::create, nullptr)
{
}

GS_ViewControl* GS_View_BumpFilter::create(GS_ViewMan* owner, GS_Rect* rect)
{
    return new GS_View_BumpFilter(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_BumpFilter::getTypeName() { return "BumpFilter"; }

std::int32_t GS_View_BumpFilter::getProperties(GS_PropertyDescriptor* table)
{
    if (table == nullptr) return 0;
    table[0] = propertyRow(GS_PropertyKind::kFloat, "highLight", nullptr, &highLight, 0, 10, 0.5f, 0.01f);
    table[1] = propertyRow(GS_PropertyKind::kFloat, "shade", nullptr, &shade, 0, 10, 0.5f, 0.01f);
    return 2;
}

void GS_View_BumpFilter::paint(GS_Context* context, const GS_Rect& clip, bool drawIt, bool overlays, bool withSiblings)
{
    if (applies(getPaintBounds(), clip)) {
        if (GS_Context* target = parentOffscreen()) {
            if (target->getBuffer() == nullptr) {
                nullLine.log("Bump on NULL");
            } else {
                startLine.log("start bump");
                applyBump(target);
                finishLine.log("finish bump");
            }
        }
    }
    GS_ViewControl::paint(context, clip, drawIt, overlays, withSiblings);
}

GS_View_BumpFilter::~GS_View_BumpFilter()
{
    if (rows != nullptr) GS_MemoryRecord::release(rows, kMemorySource, __LINE__);
}

namespace {

// The triangles of a pixel's 3 × 3 neighbourhood have normals (B − A) × (B − C) with one of
// two shapes over the unit grid, whose x and y parts reduce exactly to differences of heights and
// whose z part is 1; scaled to length 1.
struct UnitNormal {
    float x, y, z;
};

inline UnitNormal unitNormal(float a, float b)
{
    const float length = std::sqrt(a * a + b * b + 1.0f);
    return {a / length, b / length, 1.0f / length};
}

// A one step above B, C one step right of B.
inline UnitNormal cornerNormal(float zA, float zB, float zC) { return unitNormal(zB - zC, -(zB - zA)); }

// A one step up and left of B, C one step above B.
inline UnitNormal diagonalNormal(float zA, float zB, float zC)
{
    const float up = zB - zC;
    return unitNormal(up - (zB - zA), -up);
}

// The heights of the rows above (already shaded), at and below the row being shaded, each with
// one zero before the row and zeros after it to the end of the last group of columns.
constexpr std::size_t kBumpColumnsTogether = 8;

std::uint64_t bumpRowFloats(std::int32_t width) { return static_cast<std::uint64_t>(width) + 2 + kBumpColumnsTogether; }

}  // namespace

bool GS_View_BumpFilter::fitRows(std::int32_t width)
{
    if (rows != nullptr && width == rowsWidth) return true;
    if (rows != nullptr) GS_MemoryRecord::release(rows, kMemorySource, __LINE__);
    rowsWidth = 0;
    rows = static_cast<float*>(GS_MemoryRecord::tryAllocate(3 * bumpRowFloats(width) * sizeof(float), kMemorySource, __LINE__));
    if (rows == nullptr) return false;
    rowsWidth = width;
    return true;
}

// Only the left neighbour's height depends on the pixel before in the row, so the five
// triangles without it are worked out for a group of columns first, in a loop without a chain
// from pixel to pixel; the three with it follow pixel by pixel. The normals are summed in the
// triangles' fixed order either way.
void GS_View_BumpFilter::applyBump(GS_Context* context)
{
    if (context == nullptr || context->getBuffer() == nullptr) return;
    const std::int32_t w = context->getPixelWidth(), h = context->getPixelHeight(), row = context->getPixelRowLength();
    if (w < 1 || h < 1 || !fitRows(w)) return;
    std::uint8_t* pixels = context->getBuffer();
    const float* height = GS_Context::byteUnits();  // alpha v stands at height v / 255
    const auto columns = static_cast<std::size_t>(w);
    const auto rowFloats = static_cast<std::size_t>(bumpRowFloats(w));
    float* const above = rows;
    float* const here = above + rowFloats;
    float* const below = here + rowFloats;
    const auto loadHeights = [&](float* to, std::int32_t y) {
        std::fill(to, to + rowFloats, 0.0f);
        if (y < 0 || y >= h) return;
        const std::uint8_t* alpha = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(row) * 4 + 3;
        for (std::size_t x = 0; x < columns; ++x) to[x + 1] = height[alpha[x * 4]];
    };
    // Coverage of the light (positive) or the shade (negative) as a byte.
    const auto coverage = [](float amount) {
        const float c = std::min(1.0f, amount) * 255;
        return c > 0 ? static_cast<std::int32_t>(c) : 0;
    };
    constexpr int kFixed = 5;
    for (std::int32_t y = 0; y < h; ++y) {
        loadHeights(above, y - 1);
        loadHeights(here, y);
        loadHeights(below, y + 1);
        std::uint8_t* p = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(row) * 4;
        float left = 0;
        for (std::size_t x0 = 0; x0 < columns; x0 += kBumpColumnsTogether) {
            // Neighbourhood heights: z0 z1 z2 above, z3 (left) z4 z5, z6 z7 z8 below.
            float fixedX[kFixed][kBumpColumnsTogether], fixedY[kFixed][kBumpColumnsTogether], fixedZ[kFixed][kBumpColumnsTogether];
            for (std::size_t i = 0; i < kBumpColumnsTogether; ++i) {
                const std::size_t x = x0 + i;
                const float z0 = above[x], z1 = above[x + 1], z2 = above[x + 2];
                const float z4 = here[x + 1], z5 = here[x + 2];
                const float z7 = below[x + 1], z8 = below[x + 2];
                const UnitNormal fixed[kFixed] = {diagonalNormal(z0, z4, z1), cornerNormal(z1, z4, z5), diagonalNormal(z1, z5, z2),
                                                  cornerNormal(z4, z7, z8), diagonalNormal(z4, z8, z5)};
                for (int t = 0; t < kFixed; ++t) {
                    fixedX[t][i] = fixed[t].x;
                    fixedY[t][i] = fixed[t].y;
                    fixedZ[t][i] = fixed[t].z;
                }
            }
            const std::size_t end = std::min(columns, x0 + kBumpColumnsTogether);
            for (std::size_t x = x0; x < end; ++x, p += 4) {
                const std::size_t i = x - x0;
                const float z0 = above[x], z4 = here[x + 1], z6 = below[x], z7 = below[x + 1];
                float sum[3] = {0, 0, 0};
                const auto add = [&](const UnitNormal& n) {
                    sum[0] += n.x;
                    sum[1] += n.y;
                    sum[2] += n.z;
                };
                const auto addFixed = [&](int t) { add({fixedX[t][i], fixedY[t][i], fixedZ[t][i]}); };
                add(cornerNormal(z0, left, z4));
                addFixed(0);
                addFixed(1);
                addFixed(2);
                add(cornerNormal(left, z6, z7));
                add(diagonalNormal(left, z7, z4));
                addFixed(3);
                addFixed(4);
                const float length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
                const float s = -0.70710677f * (sum[0] / length + sum[1] / length);
                if (s < 0) {
                    const std::int32_t a = coverage(-s * shade);
                    for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((p[c] * (255 - a) + 127) >> 8);
                    p[3] = static_cast<std::uint8_t>(a + ((p[3] * (255 - a) + 127) >> 8));
                } else {
                    const std::int32_t a = coverage(s * highLight);
                    for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(a + ((p[c] * (255 - a) + 127) >> 8));
                    p[3] = static_cast<std::uint8_t>(a + ((p[3] * (255 - a) + 127) >> 8));
                }
                left = height[p[3]];
            }
        }
    }
}
