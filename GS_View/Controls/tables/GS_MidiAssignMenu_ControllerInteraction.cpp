/*
 * Reads and writes a row's controller byte and turns it into the index of the name to show.
 */
#include "GS_View/Controls/tables/GS_MidiAssignMenu_ControllerInteraction.h"

#include "GlimmersetFrame/GS_MIDIAssign.h"

std::int32_t MidiAssignMenu_ControllerInteraction::getValue(std::int32_t at)
{
    return byteField(table, at, &MidiAssignEntry::controller);
}

void MidiAssignMenu_ControllerInteraction::setValue(std::int32_t at, std::int32_t value)
{
    setByteField(table, at, &MidiAssignEntry::controller, value);
}

std::int32_t MidiAssignMenu_ControllerInteraction::getDisplayValue(std::int32_t at)
{
    const MidiAssignEntry* e = entryOf(table, at);
    if (e == nullptr) return -1;
    // E.g. type 3 with controller 7 gives 134, past the plain names; controller 7 of any other
    // type gives 6.
    if (e->controllerType == 3 && e->controller < 32) return e->controller + 127;
    return e->controller - 1;
}
