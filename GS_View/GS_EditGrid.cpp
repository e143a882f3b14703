#include "GS_View/GS_EditGrid.h"

#include <cmath>

namespace {

// Writes -r into `out` when `coordinate` lies within 8 units of a grid line below or above it
// (r its remainder); true then. A point on a line gets the correction 0.
bool snapCoordinate(float coordinate, std::int32_t gridSize, float& out)
{
    if (!isDrawableCoordinate(coordinate)) return false;
    const float size = static_cast<float>(gridSize);
    const float remainder = coordinate - size * std::trunc(coordinate / size);
    if (!(std::fabs(remainder) < 8)) return false;
    out = -remainder;
    return true;
}

}  // namespace

bool snapPointToGrid(const vec2& point, std::int32_t gridSize, vec2* correction)
{
    if (correction == nullptr || gridSize < 1) return false;
    const bool x = snapCoordinate(point.x, gridSize, correction->x);
    const bool y = snapCoordinate(point.y, gridSize, correction->y);
    return x || y;
}

const char kCloneModeNames[kCloneModeCount][32] = {
    "empty instance", "Param +1",  "Param +2",  "Param +3",  "Param +4",  "Param +5",
    "Param +6",       "Param +7",  "Param +8",  "Param +9",  "Param +10", "Param +11",
    "Param +12",      "Param +13", "Param +14", "Param +15", "Param +16", "next Module",
};
