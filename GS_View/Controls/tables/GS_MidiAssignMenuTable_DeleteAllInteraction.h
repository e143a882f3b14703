#pragma once
// The "Delete All" button's trigger: opens the table's delete-all pane.
//
// THREADS: the editor's thread only, called by the table.

#include "GS_View/Controls/tables/GS_AbstractTriggerColumnInteraction.h"

#include <cstdint>

class MidiAssignMenuTable_DeleteAllInteraction : public AbstractTriggerColumnInteraction {
public:
    bool onMouseDown(const vec2* point, std::uint32_t modifiers, std::int32_t row) override;
};
