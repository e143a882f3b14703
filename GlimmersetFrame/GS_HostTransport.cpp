#include "GlimmersetFrame/GS_HostTransport.h"

#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_STD.h"

#include <cstdio>

void setCurrentQuarter(GS_HostSyncInfo& record, bool playing, double inQuarter, double barStart) noexcept
{
    const bool started = playing && record.isPlaying == 0;
    record.isPlaying = playing ? 1 : 0;
    if (inQuarter != record.hostQuarter || started) {
        record.hostQuarter = inQuarter;
        record.quarterPosition = inQuarter;
        if (!(record.quartersPerBar > 0.0f)) record.quartersPerBar = 4.0f;
    }
    record.barStart = barStart;
}
