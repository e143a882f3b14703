/*
 * Handles a press on a row's delete trigger. For a stored entry it lowers the map's count under
 * the map's mutex, sends the engine the selected line's number as "SINGLE_MIDI_ASSIGN_DELETED",
 * and clears the selection. On the add-new-row line it only hides that line.
 */
#include "GS_View/Controls/tables/GS_MidiAssignMenuTable_DeleteInteraction.h"

#include "GS_View/Controls/tables/GS_MidiAssignNumbers.h"
#include "GS_View/Controls/tables/GS_View_MidiAssignMenu.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_MIDIAssign.h"

#include <algorithm>
#include <mutex>

bool MidiAssignMenuTable_DeleteInteraction::onMouseDown(const vec2*, std::uint32_t, std::int32_t at)
{
    GS_View_MidiAssignMenu* owner = midiTableOf(table);
    if (owner == nullptr || mapOf(table) == nullptr) return false;
    // The count is clamped to 0..kMaxEntries. With 5 entries, rows 0..4 are entries and row 5 is
    // the add-new-row line.
    const std::int32_t n = std::clamp(map->entryCount, 0, MidiAssignMap::kMaxEntries);
    if (at < n) {
        {
            // The entries stay where they are: the engine's reload moves them.
            std::lock_guard<std::mutex> lock(map->mutex);
            map->setNumberOfMIDIassigns(n - 1);
        }
        char text[16];
        // The number sent is the owner's selected row, not `at`.
        midiAssignNumberText(text, owner->getSelectedRowOfLine());
        if (GS_View_Interface* view = editorInterfaceOf(owner->getViewMan()))
            view->sendInterComMessage("Preferences", "SINGLE_MIDI_ASSIGN_DELETED", text);
        owner->setSelectedRow(-1, true, true);
    } else if (at == n && owner->isAddRowShown()) {
        owner->hideAddRow();
    }
    return false;
}
