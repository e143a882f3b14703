#pragma once
// A centred column of the MIDI assignment table that shows a row's value by name. A value that
// has no name (a channel outside 1..16, a controller 0 or above 127 outside the fourteen-bit
// pairs, a mode or type beyond its name list) is shown as its number: nothing is read outside
// a name list.
//
// THREADS: the editor's thread only, called by the table.

#include "GS_View/Controls/tables/GS_GenericTableColumn_Enum.h"
#include "GS_View/Controls/tables/GS_IntValueInteraction.h"

#include <cstdint>
#include <string>

class MidiAssignMenuTableColumn_Enum : public GenericTableColumn_Enum {
public:
    MidiAssignMenuTableColumn_Enum(const char* name, std::int32_t columnId, const char* widthProperty,
                                   const FixedString32* names, std::int32_t count, IntValueInteraction* interaction);
    std::string getWidthPropertyName() override { return widthPropertyName; }
    void drawCell(GS_Context* context, std::int32_t row, GS_Colour* border, GS_Colour* text, GS_Colour* background,
                  float y, float rowHeight) override;

private:
    std::string widthPropertyName;
    const FixedString32* nameList;
    std::int32_t nameCount;
    char numberText[16] = {};
};
