#pragma once
// The MIDI channel of a row (1..16), changed by dragging; shown as the channel's name.
//
// THREADS: the editor's thread only, called by the table.

#include "GS_View/Controls/tables/GS_DragIntValueInteraction.h"
#include "GS_View/Controls/tables/GS_MidiAssignAccess.h"

#include <cstdint>

class MidiAssignMenu_ChannelInteraction : public DragIntValueInteraction, private MidiAssignAccess {
public:
    MidiAssignMenu_ChannelInteraction() : DragIntValueInteraction(kMidiAssignDragSensitivity, 1, 16) {}
    void onAttached() override { attachMap(table); }
    std::int32_t getValue(std::int32_t row) override;
    void setValue(std::int32_t row, std::int32_t value) override;
    std::int32_t getDisplayValue(std::int32_t row) override { return getValue(row) - 1; }
};
