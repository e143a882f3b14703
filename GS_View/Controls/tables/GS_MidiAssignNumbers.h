#pragma once
// The decimal numbers the MIDI assignment views write into texts and read from messages.
//
// THREADS: plain functions; the editor's thread calls them.

#include <cstdint>

// Writes `value` in decimal into `text` (at least 12 bytes); no allocation.
void midiAssignNumberText(char* text, std::int32_t value);

// Reads the file revision a "MIDI_ASSIGN_MAP_CHANGED" message carries: blanks, then a whole
// number with at least one digit. False for a text without one (the framework's scanner would
// count a conversion that read no digit).
bool readMidiAssignRevision(const char* text, std::int32_t& revision);
