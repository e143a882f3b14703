/*
 * On a press, asks the owning MIDI assignment menu to delete all its assignments; the press is
 * never claimed, since it returns false.
 */
#include "GS_View/Controls/tables/GS_MidiAssignMenuTable_DeleteAllInteraction.h"

#include "GS_View/Controls/tables/GS_MidiAssignAccess.h"
#include "GS_View/Controls/tables/GS_View_MidiAssignMenu.h"

bool MidiAssignMenuTable_DeleteAllInteraction::onMouseDown(const vec2*, std::uint32_t, std::int32_t)
{
    if (GS_View_MidiAssignMenu* owner = MidiAssignAccess::midiTableOf(table)) owner->deleteAllMidiAssigns();
    return false;
}
