#include "GlimmersetFrame/GS_HostSyncInfo.h"

#include <algorithm>
#include <cmath>

const double GS_HostSyncInfo::noteValueTable[24] = {
    16.0,       8.0,       4.0,         2.0,        1.0,    0.5,    0.25,     16.0 / 3.0,
    8.0 / 3.0,  4.0 / 3.0, 2.0 / 3.0,   1.0 / 3.0,  6.0,    3.0,    1.5,      0.75,
    0.375,      0.125,     1.0 / 12.0,  0.0625,     0.05,   1.0 / 24.0, 1.0 / 28.0, 0.03125,
};

namespace {

// Moving the anchor back one swing period at a time keeps it on the grid. An anchor that
// lies absurdly far ahead, or so far out that a period is below the resolution of a double,
// would keep the audio thread in that loop for ever: after this many steps it jumps.
constexpr std::int32_t kMaxAnchorSteps = 65536;

}  // namespace

void GS_HostSyncInfo::advance(std::int32_t n) noexcept
{
    const std::int32_t subBlocks = n / 16;
    chunkSubBlocks = subBlocks;
    subBlocksLeft = std::max(0, subBlocksLeft - subBlocks);

    const double nextBar = barStart + quartersPerBar;
    const double threshold = nextBar < quarterPosition ? quarterPosition + 16.0 : nextBar;
    advancePosition(n, threshold);
}

void GS_HostSyncInfo::advancePosition(std::int32_t n, double barThreshold) noexcept
{
    const double chunkSeconds = n * samplePeriodExact;
    const double step = tempo / 60.0 * chunkSeconds;
    endQuarter = quarterPosition + step;
    swingAdvance = step;
    barReached = endQuarter >= barThreshold ? 1 : 0;

    if (!(swingAmount > 0.0f)) {
        swingTempo = tempo;
        swingPosition = quarterPosition;
        swingGate = 1.0f;
        swingPhase = 0.5;
        swingCurve = 0.5;
        return;
    }

    // The grid index comes from a parameter; keep it inside the table.
    const std::int32_t grid = std::clamp<std::int32_t>(swingNoteValue, 0, 23);
    const double periodsPerQuarter = noteValueTable[grid] * 0.5;

    double p = endQuarter;
    if (swingResync != 0) {
        const double period = 1.0 / periodsPerQuarter;
        double anchor = std::isfinite(swingAnchor) ? swingAnchor : quarterPosition;
        for (std::int32_t i = 0; anchor > quarterPosition && i < kMaxAnchorSteps; ++i) anchor -= period;
        if (anchor > quarterPosition) {
            anchor -= std::ceil((anchor - quarterPosition) / period) * period;
            // Where doubles are too coarse for the grid, the grid restarts at the position.
            if (anchor > quarterPosition) anchor = quarterPosition;
        }
        if (anchor != swingAnchor) {
            swingAnchor = anchor;
            swingPosition = quarterPosition;
        }
        p = step + (quarterPosition - swingAnchor);
    }

    const double x = p * periodsPerQuarter;
    const double k = std::floor(x);
    double phase = x - k;
    if (phase < 0.0) phase += 1.0;
    swingPhase = phase;

    const double t = ((swingAmount * -0.005 + 0.5) * 0.5 + 0.25 - 0.5) * -4.0;
    const double curve = (t * phase + (1.0 - t)) * phase;
    swingGate = curve > 0.5 ? 1.0f : 0.0f;
    swingCurve = curve;

    if (k > swingPosition) swingPosition = k;
    swingAdvance = k + curve - swingPosition;
    swingTempo = std::max(1.0, swingAdvance * 60.0 / (chunkSeconds * periodsPerQuarter));
}
