#pragma once
// The controller type of a row, chosen from a menu.
//
// THREADS: the editor's thread only, called by the table.

#include "GS_View/Controls/tables/GS_MidiAssignAccess.h"
#include "GS_View/Controls/tables/GS_ValueChooserMenuInteraction.h"

#include <cstdint>

class MidiAssignMenu_TypeInteraction : public ValueChooserMenuInteraction, private MidiAssignAccess {
public:
    void onAttached() override { attachMap(table); }
    // The type menu (code 4): the table's type range.
    bool onMouseDown(const vec2* point, std::uint32_t modifiers, std::int32_t row) override;
    std::int32_t getValue(std::int32_t row) override;
    void setValue(std::int32_t row, std::int32_t value) override;
};
