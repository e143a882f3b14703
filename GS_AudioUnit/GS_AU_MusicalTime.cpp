/*
 * Collects the host's transport, beat and tempo, and time-signature callbacks into a
 * GS_AU_MusicalTime for one render, then copies the part both faces share into the engine's
 * GS_HostSyncInfo.
 */
#include "GS_AudioUnit/GS_AU_MusicalTime.h"

#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_HostTransport.h"

#include <cmath>

using namespace gs::auk;

namespace {

// Quarter notes per bar of a time signature; a signature without a usable denominator is 4/4.
float quartersPerBar(float numerator, UInt32 denominator)
{
    if (denominator == 0) return 4.0f;
    // fabs turns a negative signature positive and a non-finite result falls back to 4; 6/8 gives
    // 3 and 7/4 gives 7.
    const float quarters = std::fabs(numerator * 4.0f / static_cast<float>(denominator));
    return std::isfinite(quarters) ? quarters : 4.0f;
}

}  // namespace

GS_AU_MusicalTime readHostMusicalTime(const AUBase& unit)
{
    GS_AU_MusicalTime time;
    Boolean playing = 0;
    Boolean changed = 0;
    Boolean cycling = 0;
    double sample = 0.0;
    double cycleStart = 0.0;
    double cycleEnd = 0.0;
    // The changed flag and the sample position are fetched but not kept.
    if (unit.CallHostTransportState(&playing, &changed, &sample, &cycling, &cycleStart, &cycleEnd) == noErr) {
        time.playing = playing != 0;
        time.cycling = cycling != 0;
        time.cycleStart = cycleStart;
        time.cycleEnd = cycleEnd;
    }
    double beat = 0.0;
    double tempo = 0.0;
    if (unit.CallHostBeatAndTempo(&beat, &tempo) == noErr) {
        time.beat = beat;
        time.tempo = tempo;
    }
    float numerator = 0.0f;
    UInt32 denominator = 0;
    double downBeat = 0.0;
    if (unit.CallHostMusicalTimeLocation(nullptr, &numerator, &denominator, &downBeat) == noErr) {
        time.quartersPerBar = quartersPerBar(numerator, denominator);
        time.downBeat = downBeat;
    }
    return time;
}

void writeHostMusicalTime(GS_HostSyncInfo& sync, const GS_AU_MusicalTime& time, UInt32 frames) noexcept
{
    sync.quartersPerBar = time.quartersPerBar;
    sync.frames = static_cast<std::int32_t>(frames);
    sync.tempo = time.tempo;
    // Play state, beat and bar start go through setCurrentQuarter rather than being copied.
    setCurrentQuarter(sync, time.playing, time.beat, time.downBeat);
}
