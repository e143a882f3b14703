#pragma once
// One assignment put into an engine's MIDI assignment map, as MIDI learn puts it there: a
// change that the next store of the MIDI settings writes.

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_MIDIAssign.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>

namespace gs::test {

inline void learnAssignment(GS_AudioMan& engine, std::uint8_t controller)
{
    MidiAssignMap* map = engine.getMidiAssignMap();
    ASSERT_NE(map, nullptr);
    std::lock_guard<std::mutex> guard(map->mutex);
    map->entries[map->entryCount] = MidiAssignEntry{};
    map->entries[map->entryCount].controller = controller;
    map->setNumberOfMIDIassigns(map->entryCount + 1);
}

}  // namespace gs::test
