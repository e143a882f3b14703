/*
 * Builds the text for a row's parameter cell into a fixed 128-byte buffer and draws it. Each
 * append goes through appendMidiText, which truncates and keeps the text terminated. drawCell
 * calls cellText first. It then checks whether the row is the add-new-row line, and if so draws
 * that cell in the highlight colour with the table's font alignment.
 */
#include "GS_View/Controls/tables/GS_MidiAssignMenuTableColumn_Parameter.h"

#include "GS_View/Controls/tables/GS_TableTextCell.h"
#include "GS_View/Controls/tables/GS_View_MidiAssignMenu.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_MIDIAssign.h"
#include "GlimmersetFrame/GS_Parameter.h"

#include <algorithm>
#include <cstring>

namespace {

// Appends `source` to `text` (capacity `capacity`, terminated) from position `at`; answers the
// new end.
std::size_t appendMidiText(char* text, std::size_t capacity, std::size_t at, const char* source, std::size_t length)
{
    // There is no room for even one character plus the terminator. The position comes back
    // unchanged, so chained appends stop. For example, with capacity 128, at 120 and length 20, n
    // is 7, the terminator goes at 127 and the call returns 127. The next call then writes
    // nothing.
    if (at + 1 >= capacity) return at;
    const std::size_t n = std::min(length, capacity - 1 - at);
    std::memcpy(text + at, source, n);
    text[at + n] = '\0';
    return at + n;
}

}  // namespace

MidiAssignMenuTableColumn_Parameter::MidiAssignMenuTableColumn_Parameter(
    MidiAssignMenuTable_ParameterInteraction* columnInteraction)
    : AbstractTableColumn("Parameter", 0, GS_View_MidiAssignMenu::kParameterColumn, columnInteraction)
{
}

const char* MidiAssignMenuTableColumn_Parameter::cellText(std::int32_t at)
{
    // Every early return below hands back this empty text.
    text[0] = '\0';
    GS_View_MidiAssignMenu* owner = midiTableOf(table);
    if (owner == nullptr || mapOf(table) == nullptr || entries == nullptr) return text;
    // The count is clamped so that a count outside 0..kMaxEntries cannot index past the entries
    // array.
    const std::int32_t n = std::clamp(map->entryCount, 0, MidiAssignMap::kMaxEntries);
    if (at == n) {
        appendMidiText(text, sizeof text, 0, " -not assigned- ", 16);
        return text;
    }
    // Negative rows, and rows past the add-new-row line, show an empty cell.
    if (at < 0 || at > n) return text;
    const MidiAssignEntry& e = entries[at];
    const char* fixed = nullptr;
    // The two selected modes ignore the entry's parameter field entirely.
    if (e.mode == GS_View_MidiAssignMenu::kSelectedMode) fixed = "Last Clicked Control";
    else if (e.mode == GS_View_MidiAssignMenu::kFineSelectedMode) fixed = "Last Clicked Control Fine";
    if (fixed != nullptr) {
        appendMidiText(text, sizeof text, 0, fixed, std::strlen(fixed));
        return text;
    }
    GS_View_Interface* view = editorInterfaceOf(owner->getViewMan());
    // A "none" line (-1) or an index the provider does not know has no record to name.
    const GS_parameter* p = view != nullptr && e.parameter >= 0 ? view->getParamInfo(e.parameter, false) : nullptr;
    if (p == nullptr) {
        appendMidiText(text, sizeof text, 0, "none", 4);
        return text;
    }
    // With no module (a negative id or an unknown module), the cell shows the long name alone.
    const GS_parameterModuleInfo* module = p->moduleID >= 0 ? view->getModuleInfo(p->moduleID) : nullptr;
    // strnlen bounds the read by the array size, so a name that fills the whole array without a
    // terminator is still read safely.
    const std::size_t longLength = strnlen(p->longName, sizeof p->longName);
    std::size_t end = 0;
    if (module != nullptr) {
        const std::size_t moduleLength = strnlen(module->displayName, sizeof module->displayName);
        // The display name is copied into a terminated buffer because it may fill its array, and
        // isHiddenModuleName takes a C string.
        char moduleName[sizeof module->displayName + 1];
        std::memcpy(moduleName, module->displayName, moduleLength);
        moduleName[moduleLength] = '\0';
        if (!owner->isHiddenModuleName(moduleName)) {
            end = appendMidiText(text, sizeof text, end, moduleName, moduleLength);
            end = appendMidiText(text, sizeof text, end, ":", 1);
        }
    }
    // A long "Module:Parameter" text is cut at 127 characters.
    appendMidiText(text, sizeof text, end, p->longName, longLength);
    return text;
}

void MidiAssignMenuTableColumn_Parameter::drawCell(GS_Context* context, std::int32_t at, GS_Colour* border,
                                                   GS_Colour* textColour, GS_Colour* background, float y, float)
{
    GS_View_MidiAssignMenu* owner = midiTableOf(table);
    if (owner == nullptr || context == nullptr) return;
    const char* shown = cellText(at);
    // This uses the same clamped count as cellText, so the highlighted row is exactly the one that
    // shows " -not assigned- ".
    if (mapOf(table) != nullptr && at == std::clamp(map->entryCount, 0, MidiAssignMap::kMaxEntries)) {
        GS_Colour* highlight = owner->getColour(GS_View_AbstractTableControl::kTextHighLight);
        // Without a table highlight colour, the view manager's "red" is used; the result may still
        // be null.
        if (highlight == nullptr && owner->getViewMan() != nullptr) highlight = owner->getViewMan()->findColour("red");
        // The highlight colour is used for both the border and the text. Only this line uses the
        // table's font alignment; other rows pass alignment 0.
        drawTextCell(table, context, shown, highlight, highlight, background, x, y, width, owner->getFontAlignment());
        return;
    }
    drawTextCell(table, context, shown, border, textColour, background, x, y, width, 0);
}
