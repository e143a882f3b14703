#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_EngineParts.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A record at 64 Hz and 60 BPM: a 64-frame chunk advances exactly one quarter, so bar and
// grid positions compare exactly.
GS_HostSyncInfo makeRecord()
{
    GS_HostSyncInfo record{};
    record.sampleRate = 64.0f;
    record.samplePeriod = 1.0f / 64.0f;
    record.sampleRateExact = 64.0;
    record.samplePeriodExact = 1.0 / 64.0;
    record.sampleRateInt = 64;
    record.tempo = 60.0;
    record.quartersPerBar = 4.0f;
    return record;
}

TEST(HostSyncInfo, BarTest)
{
    // Guards the bar threshold: the next bar line, or position + 16 when the bar start lies
    // more than a bar behind.
    struct Case {
        double barStart;
        double position;
        std::int32_t frames;
        std::int32_t reached;
    } cases[] = {
        {0.0, 3.0, 64, 1},    // ends exactly on the bar line
        {0.0, 2.5, 64, 0},    // ends half a quarter before it
        {0.0, 3.75, 16, 1},   // a one-sub-block chunk reaching it
        {0.0, 4.0, 64, 1},    // the bar start exactly one bar behind: threshold = position
        {0.0, 10.0, 64, 0},   // more than a bar behind: threshold 26, never reached by a chunk
        {-1.0, 3.0, 64, 1},   // the next bar line lies exactly at the chunk's start
        {8.0, 3.0, 64, 0},    // bar start ahead of the position
    };
    for (const Case& c : cases) {
        GS_HostSyncInfo record = makeRecord();
        record.barStart = c.barStart;
        record.quarterPosition = c.position;
        record.advance(c.frames);
        EXPECT_EQ(record.barReached, c.reached) << "bar start " << c.barStart << " position " << c.position;
        EXPECT_DOUBLE_EQ(record.endQuarter, c.position + c.frames / 64.0);
    }
}

TEST(HostSyncInfo, SubBlockCountsNeverGoNegative)
{
    // Guards the sub-block bookkeeping of one chunk.
    struct Case {
        std::int32_t left;
        std::int32_t frames;
        std::int32_t leftAfter;
    } cases[] = {{5, 32, 3}, {4, 64, 0}, {3, 64, 0}, {0, 16, 0}};
    for (const Case& c : cases) {
        GS_HostSyncInfo record = makeRecord();
        record.subBlocksLeft = c.left;
        record.advance(c.frames);
        EXPECT_EQ(record.chunkSubBlocks, c.frames / 16);
        EXPECT_EQ(record.subBlocksLeft, c.leftAfter) << c.left << " - " << c.frames;
    }
}

TEST(HostSyncInfo, NoSwingFollowsTheHost)
{
    for (float amount : {0.0f, -10.0f}) {
        GS_HostSyncInfo record = makeRecord();
        record.quarterPosition = 7.25;
        record.swingAmount = amount;
        record.swingPosition = 99.0;
        record.advance(64);
        EXPECT_EQ(record.swingTempo, 60.0);
        EXPECT_EQ(record.swingPosition, 7.25);
        EXPECT_EQ(record.swingGate, 1.0f);
        EXPECT_EQ(record.swingPhase, 0.5);
        EXPECT_EQ(record.swingCurve, 0.5);
        EXPECT_EQ(record.swingAdvance, 1.0);
    }
}

TEST(HostSyncInfo, SwingCurve)
{
    // Guards the swing shape on a one-period-per-two-quarters grid (index 4): full swing is
    // phase squared, half swing halfway between, a trace of swing nearly the plain phase.
    struct Case {
        float amount;
        double position;
        double phase;
        float gate;
    } cases[] = {
        {100.0f, 0.0, 0.5, 0.0f}, {100.0f, 0.6, 0.8, 1.0f}, {50.0f, 0.6, 0.8, 1.0f},
        {50.0f, 0.0, 0.5, 0.0f},  {0.001f, 0.6, 0.8, 1.0f},
    };
    for (const Case& c : cases) {
        GS_HostSyncInfo record = makeRecord();
        record.swingNoteValue = 4;
        record.swingAmount = c.amount;
        record.quarterPosition = c.position;
        record.advance(64);
        const double t = c.amount / 100.0;
        const double expectedCurve = (t * c.phase + (1.0 - t)) * c.phase;
        EXPECT_NEAR(record.swingPhase, c.phase, 1e-12) << c.amount << " @ " << c.position;
        EXPECT_NEAR(record.swingCurve, expectedCurve, 1e-9) << c.amount << " @ " << c.position;
        EXPECT_EQ(record.swingGate, c.gate) << c.amount << " @ " << c.position;
    }

    GS_HostSyncInfo full = makeRecord();
    full.swingNoteValue = 4;
    full.swingAmount = 100.0f;
    full.advance(64);
    EXPECT_DOUBLE_EQ(full.swingCurve, full.swingPhase * full.swingPhase);
    // k = 0, swing position 0: the swung advance is the curve, over one second and half a
    // period per quarter.
    EXPECT_DOUBLE_EQ(full.swingAdvance, 0.25);
    EXPECT_DOUBLE_EQ(full.swingTempo, 0.25 * 60.0 / 0.5);

    GS_HostSyncInfo trace = makeRecord();
    trace.swingNoteValue = 4;
    trace.swingAmount = 0.001f;
    trace.quarterPosition = 0.6;
    trace.advance(64);
    EXPECT_NEAR(trace.swingCurve, trace.swingPhase, 1e-5);
}

TEST(HostSyncInfo, SwingTempoNeverDropsBelowOne)
{
    GS_HostSyncInfo record = makeRecord();
    record.swingNoteValue = 4;
    record.swingAmount = 60.0f;
    record.swingPosition = 10.0;  // the swung line is far ahead: it does not advance
    record.advance(64);
    EXPECT_LT(record.swingAdvance, 0.0);
    EXPECT_EQ(record.swingTempo, 1.0);
    EXPECT_EQ(record.swingPosition, 10.0);
}

TEST(HostSyncInfo, ResyncMovesTheAnchorBackOnTheGrid)
{
    GS_HostSyncInfo record = makeRecord();
    record.swingNoteValue = 4;  // a period of 2 quarters
    record.swingAmount = 100.0f;
    record.swingResync = 1;
    record.swingAnchor = 5.0;
    record.quarterPosition = 0.5;
    record.advance(64);
    EXPECT_EQ(record.swingAnchor, -1.0);
    // p = 1 + (0.5 - -1) = 2.5 periods' worth of quarters: k = 1, phase 0.25.
    EXPECT_DOUBLE_EQ(record.swingPhase, 0.25);
    EXPECT_EQ(record.swingPosition, 1.0);
    EXPECT_DOUBLE_EQ(record.swingAdvance, 0.0625);

    // An anchor at or before the position stays, and so does the swing position.
    GS_HostSyncInfo still = makeRecord();
    still.swingNoteValue = 4;
    still.swingAmount = 100.0f;
    still.swingResync = 1;
    still.swingAnchor = 0.5;
    still.quarterPosition = 0.5;
    still.swingPosition = 3.0;
    still.advance(64);
    EXPECT_EQ(still.swingAnchor, 0.5);
    EXPECT_EQ(still.swingPosition, 3.0);
}

TEST(HostSyncInfo, UnreasonableSwingSettingsStayBounded)
{
    // Guards the audio thread against swing settings that would loop for ever or read
    // outside the grid table: every case must return with finite results.
    struct Case {
        double anchor;
        double position;
        std::int32_t grid;
    } cases[] = {
        {1e300, 0.0, 4},
        {INFINITY, 0.0, 4},
        {NAN, 0.0, 4},
        {1e20, 1e20 - 1e5, 4},  // a period is below the resolution of the anchor
        {5.0, 0.5, 99},
        {5.0, 0.5, -3},
    };
    for (const Case& c : cases) {
        GS_HostSyncInfo record = makeRecord();
        record.swingNoteValue = c.grid;
        record.swingAmount = 50.0f;
        record.swingResync = 1;
        record.swingAnchor = c.anchor;
        record.quarterPosition = c.position;
        record.advance(64);
        EXPECT_LE(record.swingAnchor, c.position) << c.anchor;
        EXPECT_TRUE(std::isfinite(record.swingCurve)) << c.anchor;
        EXPECT_GE(record.swingTempo, 1.0) << c.anchor;
    }
}

TEST(HostSyncInfo, NoteValueTable)
{
    EXPECT_EQ(GS_HostSyncInfo::noteValueTable[0], 16.0);
    EXPECT_EQ(GS_HostSyncInfo::noteValueTable[4], 1.0);
    EXPECT_DOUBLE_EQ(GS_HostSyncInfo::noteValueTable[7], 16.0 / 3.0);
    EXPECT_DOUBLE_EQ(GS_HostSyncInfo::noteValueTable[22], 1.0 / 28.0);
    EXPECT_EQ(GS_HostSyncInfo::noteValueTable[23], 0.03125);
}

TEST(AdvanceTransport, KeepsSubBlocksAndUsesThePlayState)
{
    GS_AudioMan engine(nullptr, 2);
    EXPECT_EQ(engine.advanceTransport(64).endQuarter, 0.0);  // not engaged: nothing to advance

    GS_HostSyncInfo record = makeRecord();
    GS_EngineParts::record(engine).processRecord = &record;
    record.subBlocksLeft = 3;
    record.chunkSubBlocks = 7;
    record.barStart = 0.0;
    record.quarterPosition = 10.0;  // more than a bar past the bar start

    record.isPlaying = 1;  // playing: the next bar line (4) is the threshold
    GS_TransportStep step = engine.advanceTransport(64);
    EXPECT_EQ(step.endQuarter, 11.0);
    EXPECT_EQ(step.swingAdvance, 1.0);
    EXPECT_EQ(record.barReached, 1);
    EXPECT_EQ(record.subBlocksLeft, 3);
    EXPECT_EQ(record.chunkSubBlocks, 7);

    record.isPlaying = 0;  // stopped: position + 16
    engine.advanceTransport(64);
    EXPECT_EQ(record.barReached, 0);

    record.tempo = 5.0;
    const std::string log = gs::test::captureLog([&] { engine.advanceTransport(64); });
    EXPECT_NE(log.find("bpm < 10.0 - 5.00"), std::string::npos) << log;
    record.tempo = 10.0;
    EXPECT_EQ(gs::test::captureLog([&] { engine.advanceTransport(64); }), "");
    GS_EngineParts::record(engine).processRecord = nullptr;
}

}  // namespace
