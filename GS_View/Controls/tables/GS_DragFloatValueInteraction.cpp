/*
 * Turns pointer travel into a clamped float change, and restores the row's default on reset.
 */
#include "GS_View/Controls/tables/GS_DragFloatValueInteraction.h"

#include "GS_View/Controls/tables/GS_View_AbstractTableControl.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <cmath>

bool DragFloatValueInteraction::onMouseDrag(const vec2*, const vec2* delta)
{
    if (delta == nullptr) return false;
    float d = 0;
    if (axis == 0) d = delta->y;
    else if (axis == 1) d = -delta->x;
    else GS_STD::printf("DragFloatValueInteraction::onMouseDrag: you forgot something here");
    // The negated test also rejects a NaN travel.
    if (!(std::fabs(d) >= kMinimumTravel)) return false;
    // With range 1 and sensitivity 1, a travel of 10 gives a change of 0.1, and fine makes it
    // 0.001; the change is subtracted, so the value moves against the travel's sign.
    float change = d * range / 100 * sensitivity;
    if (fine) change *= 0.01f;
    const float v = getValue(row);
    const float next = std::clamp(v - change, minimum, maximum);
    // A non-finite result or an unchanged value reports no change.
    if (!std::isfinite(next) || next == v) return false;
    setValue(row, next);
    return true;
}

void DragFloatValueInteraction::resetValue()
{
    // The add-new-row line has the index equal to the row count, and its value is left alone.
    if (table != nullptr && table->isAddRowShown() && row == table->getNumRows()) return;
    setValue(row, defaultValue);
}
