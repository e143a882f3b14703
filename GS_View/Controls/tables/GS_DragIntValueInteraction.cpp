/*
 * Steps a whole-number value by vertical travel scaled by sensitivity, clamped to the bounds.
 */
#include "GS_View/Controls/tables/GS_DragIntValueInteraction.h"

#include <algorithm>
#include <cmath>

bool DragIntValueInteraction::onMouseDrag(const vec2*, const vec2* delta)
{
    if (delta == nullptr) return false;
    const float x = delta->y * sensitivity;
    if (!(std::fabs(x) >= 1)) return false;
    const std::int32_t current = getValue(row);
    // Truncation is toward zero, so sensitivity 0.5 and travel 5 give 2.5 and the value drops by
    // 2. The subtraction runs in 64 bits before the clamp.
    const auto steps = static_cast<std::int64_t>(std::trunc(x));
    const auto next = static_cast<std::int32_t>(std::clamp<std::int64_t>(current - steps, minimum, maximum));
    if (next == current) return false;
    setValue(row, next);
    return true;
}
