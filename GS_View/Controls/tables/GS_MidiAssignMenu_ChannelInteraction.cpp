/*
 * Reads and writes the channel byte of a row's map entry through the shared byteField and
 * setByteField helpers.
 */
#include "GS_View/Controls/tables/GS_MidiAssignMenu_ChannelInteraction.h"

#include "GlimmersetFrame/GS_MIDIAssign.h"

std::int32_t MidiAssignMenu_ChannelInteraction::getValue(std::int32_t at)
{
    return byteField(table, at, &MidiAssignEntry::channel);
}

void MidiAssignMenu_ChannelInteraction::setValue(std::int32_t at, std::int32_t value)
{
    setByteField(table, at, &MidiAssignEntry::channel, value);
}
