#pragma once
// The delete trigger of a modulation table's row: sets the row's selector back to 0 as one
// "Change Parameter" undo step and keeps the table on its last page; on the add-new-row line
// it hides that line.
//
// THREADS: the editor's thread only, called by the table.

#include "GS_View/Controls/tables/GS_AbstractTriggerColumnInteraction.h"

#include <cstdint>

class ModulationTableTableColumn_DeleteInteraction : public AbstractTriggerColumnInteraction {
public:
    bool onMouseDown(const vec2* point, std::uint32_t modifiers, std::int32_t row) override;
};
