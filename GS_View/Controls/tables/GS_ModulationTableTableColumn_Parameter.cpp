/*
 * Builds and draws the modulation table's parameter cell text. The text is kept in the column's
 * own buffer, which each call overwrites.
 */
#include "GS_View/Controls/tables/GS_ModulationTableTableColumn_Parameter.h"

#include "GS_View/Controls/tables/GS_TableTextCell.h"
#include "GS_View/Controls/tables/GS_View_ModulationTable.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_Parameter.h"

#include <cstdio>
#include <cstring>

const char* ModulationTableTableColumn_Parameter::cellText(std::int32_t row)
{
    // Cleared first, so a missing owner or row yields an empty text.
    text[0] = '\0';
    GS_View_ModulationTable* owner = GS_View_ModulationTable::asModulationTable(table);
    if (owner == nullptr) return text;
    if (owner->isAddRowShown() && row == owner->getNumRows()) {
        std::snprintf(text, sizeof text, "%s", "-click to assign-");
    } else if (const ModulationTableRow* r = owner->rowAt(row)) {
        // strnlen bounded by the field size, together with the %.*s precision, reads only within
        // each name field, so a name filling its field without a terminator still prints; the
        // 128-byte buffer cuts off anything longer.
        const std::size_t moduleLength = r->module != nullptr ? strnlen(r->module->displayName, sizeof r->module->displayName) : 0;
        std::snprintf(text, sizeof text, "%.*s:%.*s", static_cast<int>(moduleLength),
                      r->module != nullptr ? r->module->displayName : "",
                      static_cast<int>(strnlen(r->selector->longName, sizeof r->selector->longName)), r->selector->longName);
    }
    return text;
}

void ModulationTableTableColumn_Parameter::drawCell(GS_Context* context, std::int32_t row, GS_Colour* border,
                                                    GS_Colour* textColour, GS_Colour* background, float y, float)
{
    // Uses the column's own x, width and alignment; the row height is not used.
    drawTextCell(table, context, cellText(row), border, textColour, background, x, y, width, textAlignment);
}
