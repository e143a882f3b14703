#pragma once
// The controller number of a row (1..127), changed by dragging; shown as the controller's name.
//
// THREADS: the editor's thread only, called by the table.

#include "GS_View/Controls/tables/GS_DragIntValueInteraction.h"
#include "GS_View/Controls/tables/GS_MidiAssignAccess.h"

#include <cstdint>

class MidiAssignMenu_ControllerInteraction : public DragIntValueInteraction, private MidiAssignAccess {
public:
    MidiAssignMenu_ControllerInteraction() : DragIntValueInteraction(kMidiAssignDragSensitivity, 1, 127) {}
    void onAttached() override { attachMap(table); }
    std::int32_t getValue(std::int32_t row) override;
    void setValue(std::int32_t row, std::int32_t value) override;
    // A fourteen-bit pair (type 3, controller below 32) names the pair; otherwise value - 1.
    std::int32_t getDisplayValue(std::int32_t row) override;
};
