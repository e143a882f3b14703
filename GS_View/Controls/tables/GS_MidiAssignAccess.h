#pragma once
// What every interaction and column of the MIDI assignment table shares: the table and the
// editor-side map (fetched when missing).
//
// Rows are addressed as the table addresses them: a row below the editor-side map's entry
// count is that map entry; the row equal to the count is the add-new-row line, whose values are
// the table's pending entry.
//
// THREADS: the editor's thread only. The editor-side map is used without its mutex but for
// the count changes, which take it (uncontended: the audio thread never sees this copy).

#include <cstdint>

class GS_View_AbstractTableControl;
class GS_View_MidiAssignMenu;
class MidiAssignMap;
struct MidiAssignEntry;

// The sensitivity of channel and controller drags: one step per 8.5 points.
inline constexpr float kMidiAssignDragSensitivity = 2.0f / 17.0f;

class MidiAssignAccess {
public:
    // The table as the MIDI assignment table, or null for another table.
    static GS_View_MidiAssignMenu* midiTableOf(GS_View_AbstractTableControl* table);

protected:
    // Fetches the map from the table's view manager; false without one.
    bool attachMap(GS_View_AbstractTableControl* table);
    // The map, fetched on first use: the table attaches its elements while its base is being
    // built, before it can answer for the map.
    MidiAssignMap* mapOf(GS_View_AbstractTableControl* table);
    // The row's entry: the pending entry on the add-new-row line, the map's below it, none
    // beyond.
    MidiAssignEntry* entryOf(GS_View_AbstractTableControl* table, std::int32_t row);
    // One byte field of the row's entry: read as 0 without an entry, written clamped to a byte.
    std::int32_t byteField(GS_View_AbstractTableControl* table, std::int32_t row, std::uint8_t MidiAssignEntry::*field);
    void setByteField(GS_View_AbstractTableControl* table, std::int32_t row, std::uint8_t MidiAssignEntry::*field,
                      std::int32_t value);

    MidiAssignMap* map = nullptr;
    MidiAssignEntry* entries = nullptr;
};
