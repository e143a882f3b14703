/*
 * Finds a MIDI assignment table's map and addresses its rows. Rows below the clamped entry count
 * are map entries, and the row at the count is the table's pending entry. mapOf calls attachMap on
 * first need, which caches the map and entry pointers. byteField and setByteField read and write
 * one byte member of a row's entry through a member pointer.
 */
#include "GS_View/Controls/tables/GS_MidiAssignAccess.h"

#include "GS_View/Controls/tables/GS_View_MidiAssignMenu.h"
#include "GlimmersetFrame/GS_MIDIAssign.h"

#include <algorithm>

GS_View_MidiAssignMenu* MidiAssignAccess::midiTableOf(GS_View_AbstractTableControl* table)
{
    // dynamic_cast gives null for a table of any other type, and every lookup below then fails.
    return dynamic_cast<GS_View_MidiAssignMenu*>(table);
}

bool MidiAssignAccess::attachMap(GS_View_AbstractTableControl* owner)
{
    GS_View_MidiAssignMenu* table = midiTableOf(owner);
    // A failed fetch leaves both cached pointers null, so the next mapOf tries again.
    map = table != nullptr ? table->getMap() : nullptr;
    entries = map != nullptr ? map->entries : nullptr;
    return map != nullptr;
}

MidiAssignMap* MidiAssignAccess::mapOf(GS_View_AbstractTableControl* owner)
{
    if (map == nullptr) attachMap(owner);
    return map;
}

MidiAssignEntry* MidiAssignAccess::entryOf(GS_View_AbstractTableControl* owner, std::int32_t row)
{
    GS_View_MidiAssignMenu* table = midiTableOf(owner);
    if (table == nullptr || mapOf(owner) == nullptr || entries == nullptr || row < 0) return nullptr;
    // The count is clamped to 0..kMaxEntries, so a stray count never indexes past the array. With
    // count 3, row 3 is the pending entry and row 4 has none.
    const std::int32_t count = std::clamp(map->entryCount, 0, MidiAssignMap::kMaxEntries);
    if (row == count) return &table->getPendingEntry();
    return row < count ? &entries[row] : nullptr;
}

std::int32_t MidiAssignAccess::byteField(GS_View_AbstractTableControl* owner, std::int32_t row,
                                         std::uint8_t MidiAssignEntry::*field)
{
    const MidiAssignEntry* e = entryOf(owner, row);
    return e != nullptr ? e->*field : 0;
}

void MidiAssignAccess::setByteField(GS_View_AbstractTableControl* owner, std::int32_t row,
                                    std::uint8_t MidiAssignEntry::*field, std::int32_t value)
{
    // Values outside 0..255 are clamped before narrowing: 300 is stored as 255 and -1 as 0.
    if (MidiAssignEntry* e = entryOf(owner, row)) e->*field = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}
