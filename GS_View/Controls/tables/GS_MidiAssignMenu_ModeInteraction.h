#pragma once
// The mode of a row, chosen from a menu.
//
// THREADS: the editor's thread only, called by the table.

#include "GS_View/Controls/tables/GS_MidiAssignAccess.h"
#include "GS_View/Controls/tables/GS_ValueChooserMenuInteraction.h"

#include <cstdint>

class MidiAssignMenu_ModeInteraction : public ValueChooserMenuInteraction, private MidiAssignAccess {
public:
    void onAttached() override { attachMap(table); }
    // The mode menu (code 3): the table's mode range, or the one "selected" mode alone.
    bool onMouseDown(const vec2* point, std::uint32_t modifiers, std::int32_t row) override;
    std::int32_t getValue(std::int32_t row) override;
    void setValue(std::int32_t row, std::int32_t value) override;
};
