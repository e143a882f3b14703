#pragma once
// A tool-bar button's trigger that shows the table's add-new-row line ("Add").
//
// THREADS: the editor's thread only, called by the table.

#include "GS_View/Controls/tables/GS_AbstractTriggerColumnInteraction.h"

#include <cstdint>

class AddNewRowInteraction : public AbstractTriggerColumnInteraction {
public:
    bool onMouseDown(const vec2* point, std::uint32_t modifiers, std::int32_t row) override;
};
