#pragma once
// Drags the depth of a modulation table's row, one "Change Parameter" undo step per drag; a
// row without depth is empty and takes no drag.
//
// THREADS: the editor's thread only, called by the table.

#include "GS_View/Controls/tables/GS_DragFloatValueInteraction.h"

#include <cstdint>

class ModulationTable_DragDepthInteraction : public DragFloatValueInteraction {
public:
    ModulationTable_DragDepthInteraction(float dragScale, std::int32_t dragAxis);
    bool isRowEmpty(std::int32_t row) override;
    bool onMouseDown(const vec2* point, std::uint32_t modifiers, std::int32_t row) override;
    void onMouseUp(const vec2* point) override;
    float getValue(std::int32_t row) override;
    void setValue(std::int32_t row, float value) override;
    float getMinimum(std::int32_t row) override;
    float getMaximum(std::int32_t row) override;
    float getDefault(std::int32_t row) override;
};
