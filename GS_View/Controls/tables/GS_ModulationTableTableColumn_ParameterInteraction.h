#pragma once
// The modulation table's parameter cell on the shown add-new-row line: the menu of the
// selectors that can take the watched source, those on another source disabled.
//
// THREADS: the editor's thread only, called by the table.

#include "GS_View/Controls/tables/GS_ValueChooserMenuInteraction.h"

#include <cstdint>

class ModulationTableTableColumn_ParameterInteraction : public ValueChooserMenuInteraction {
public:
    bool onMouseDown(const vec2* point, std::uint32_t modifiers, std::int32_t row) override;
    std::int32_t getValue(std::int32_t) override { return 1; }
    void setValue(std::int32_t, std::int32_t) override {}
};
