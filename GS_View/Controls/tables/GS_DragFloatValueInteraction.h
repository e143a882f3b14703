#pragma once
// An interaction that moves a float value by the pointer's travel: `sensitivity` percent of the
// range per unit, a hundredth of that with `fine`; down or left lowers, up or right raises.
// Axis 0 is vertical, 1 horizontal.
//
// THREADS: the editor's thread only, called by the table.

#include "GS_View/Controls/tables/GS_AbstractTableColumnInteraction.h"

#include <cstdint>

class DragFloatValueInteraction : public AbstractTableColumnInteraction {
public:
    // Travel below this adds up in the table until it is reached.
    static constexpr float kMinimumTravel = 0.2f;

    bool onMouseDrag(const vec2* point, const vec2* delta) override;
    void onMouseUp(const vec2*) override {}
    // The row's default, except on the add-new-row line.
    void resetValue() override;
    virtual float getValue(std::int32_t row) = 0;
    virtual void setValue(std::int32_t row, float value) = 0;
    virtual float getMinimum(std::int32_t row) = 0;
    virtual float getMaximum(std::int32_t row) = 0;
    virtual float getDefault(std::int32_t row) = 0;

    float sensitivity = 1;
    float minimum = 0;
    float maximum = 1;
    float defaultValue = 0;
    float range = 1;
    bool fine = false;
    std::int32_t axis = 0;
};
