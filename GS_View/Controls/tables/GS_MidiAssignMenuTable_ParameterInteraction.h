#pragma once
// The parameter a row drives, chosen from a menu.
//
// THREADS: the editor's thread only, called by the table.

#include "GS_View/Controls/tables/GS_MidiAssignAccess.h"
#include "GS_View/Controls/tables/GS_ValueChooserMenuInteraction.h"

#include <cstdint>

class MidiAssignMenuTable_ParameterInteraction : public ValueChooserMenuInteraction, private MidiAssignAccess {
public:
    void onAttached() override { attachMap(table); }
    // The parameter menu: a submenu per module (or the items themselves for a hidden module
    // name), then "Last Clicked Control" and "Last Clicked Control Fine".
    bool onMouseDown(const vec2* point, std::uint32_t modifiers, std::int32_t row) override;
    std::int32_t getValue(std::int32_t row) override;
    void setValue(std::int32_t row, std::int32_t value) override;
};
