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

const char kCloneModeNames[18][32] = {
    "unconnected", "+1",  "+2",  "+3",  "+4",  "+5",  "+6",  "+7",  "+8",
    "+9",          "+10", "+11", "+12", "+13", "+14", "+15", "+16", "next module",
};
