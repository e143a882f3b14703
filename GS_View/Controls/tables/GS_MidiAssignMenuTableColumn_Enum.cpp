/*
 * Draws one cell of a name column. The cell asks the column's interaction for a display index and
 * shows the name at that index when the index lies inside the name list. Otherwise it writes the
 * raw value as a decimal number into the column's own buffer and shows that.
 */
#include "GS_View/Controls/tables/GS_MidiAssignMenuTableColumn_Enum.h"

#include "GS_View/Controls/tables/GS_MidiAssignNumbers.h"
#include "GS_View/Controls/tables/GS_TableTextCell.h"

MidiAssignMenuTableColumn_Enum::MidiAssignMenuTableColumn_Enum(const char* columnName, std::int32_t id,
                                                               const char* widthProperty, const FixedString32* names,
                                                               std::int32_t count, IntValueInteraction* columnInteraction)
    : GenericTableColumn_Enum(columnName, 1, id, columnInteraction, names, count),
      widthPropertyName(widthProperty != nullptr ? widthProperty : ""), nameList(names), nameCount(count)
{
}

void MidiAssignMenuTableColumn_Enum::drawCell(GS_Context* context, std::int32_t at, GS_Colour* border, GS_Colour* text,
                                              GS_Colour* background, float y, float)
{
    // The constructor only accepts an IntValueInteraction, so this downcast matches the object the
    // column was given.
    auto* values = static_cast<IntValueInteraction*>(interaction.get());
    if (values == nullptr) return;
    const std::int32_t index = values->getDisplayValue(at);
    const char* label = nullptr;
    if (nameList != nullptr && index >= 0 && index < nameCount) {
        label = nameList[index].c_str();
    } else {
        // The fallback prints getValue, not the display index. For example, channel 0 has display
        // index -1, so the cell shows "0" rather than "-1".
        midiAssignNumberText(numberText, values->getValue(at));
        label = numberText;
    }
    drawTextCell(table, context, label, border, text, background, x, y, width, textAlignment);
}
