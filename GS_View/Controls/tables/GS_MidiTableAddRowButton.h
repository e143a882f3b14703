#pragma once
// The MIDI assignment table's "Add" button, whose width and offset keys the table names.
//
// THREADS: the editor's thread only, called by the table.

#include "GS_View/Controls/tables/GS_TableToolbarAddRowButton.h"

#include <cstdint>
#include <string>

class MidiTableAddRowButton : public TableToolbarAddRowButton {
public:
    MidiTableAddRowButton(const char* name, AbstractTriggerColumnInteraction* interaction, std::int32_t kind,
                          const char* widthProperty, const char* offsetProperty)
        : TableToolbarAddRowButton(name, interaction, kind != 0), widthName(widthProperty), offsetName(offsetProperty)
    {
    }
    std::string getWidthPropertyName() override { return widthName; }
    std::string getOffsetXPropertyName() override { return offsetName; }

private:
    std::string widthName;
    std::string offsetName;
};
