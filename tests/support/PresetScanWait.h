#pragma once
// Waiting for a preset database's scans in a test without looking at a clock: the scan under
// way is joined (the timer joins it too, once it has ended), then the caller's tick runs what
// the host's loop runs between two looks, until the database is where the caller wants it.

#include "presets/GS_PresetDatabase.h"

namespace gs::test {

// Joins each scan under way and calls `tick` until no scan is left and `ready()` holds; false
// after `ticks` ticks without that (another process's scan, a fault): a failure, not a hang.
// [the database's main thread]
template <typename Tick, typename Ready>
bool settleScans(GS_Presets::Database::Impl& impl, Tick&& tick, Ready&& ready, int ticks = 2000)
{
    for (int round = 0; round < ticks; ++round) {
        if (impl.scanThread.joinable()) impl.scanThread.join();
        tick();
        if (!impl.scanRunning.load() && !impl.scanThread.joinable() && ready()) return true;
    }
    return false;
}

}  // namespace gs::test
