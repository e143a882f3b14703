#pragma once
// The parameter a row of the MIDI assignment table drives: "Module:Parameter", the parameter
// alone for a hidden module name, "Last Clicked Control" (Fine) for the selected modes,
// " -not assigned- " on the add-new-row line; a parameter the provider does not know is shown
// as "none".
//
// THREADS: the editor's thread only, called by the table.

#include "GS_View/Controls/tables/GS_AbstractTableColumn.h"
#include "GS_View/Controls/tables/GS_MidiAssignAccess.h"
#include "GS_View/Controls/tables/GS_MidiAssignMenuTable_ParameterInteraction.h"

#include <cstdint>
#include <string>

class MidiAssignMenuTableColumn_Parameter : public AbstractTableColumn, private MidiAssignAccess {
public:
    explicit MidiAssignMenuTableColumn_Parameter(MidiAssignMenuTable_ParameterInteraction* interaction);
    std::string getWidthPropertyName() override { return "widthParamName"; }
    void onAttachedToTable() override { attachMap(table); }
    void drawCell(GS_Context* context, std::int32_t row, GS_Colour* border, GS_Colour* text, GS_Colour* background,
                  float y, float rowHeight) override;
    // The text the cell of `row` shows (kept until the next call).
    const char* cellText(std::int32_t row);

private:
    char text[128] = {};
};
