#pragma once
// The host's musical time as an Audio Unit face reads it for one render: every host callback
// the host installed is asked, in the order transport state, beat and tempo, musical time
// location (no offset to the next beat is asked for). A callback that is missing or fails
// leaves its defaults: a stopped 4/4 song at 120 beats per minute, position 0, no cycle.

#include "platform/au/AUBase.h"

struct GS_AU_MusicalTime {
    bool playing = false;
    bool cycling = false;
    double cycleStart = 0.0;       // beats
    double cycleEnd = 0.0;         // beats
    double beat = 0.0;             // song position in quarters
    double tempo = 120.0;          // beats per minute; a reported 0 stays 0
    float quartersPerBar = 4.0f;   // |numerator * 4 / denominator|: 6/8 gives 3
    double downBeat = 0.0;         // start of the current bar in quarters
};

struct GS_HostSyncInfo;

// Asks the unit's host callbacks. Allocates nothing. [render thread]
GS_AU_MusicalTime readHostMusicalTime(const gs::auk::AUBase& unit);
// Writes what both faces pass on of `time` into the engine's record: bar length, tempo, the
// block's frames, play state and position (setCurrentQuarter). The cycle is the caller's.
// Allocates nothing. [render thread]
void writeHostMusicalTime(GS_HostSyncInfo& sync, const GS_AU_MusicalTime& time, gs::auk::UInt32 frames) noexcept;
