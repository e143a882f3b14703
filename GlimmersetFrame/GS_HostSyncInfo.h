#pragma once
// The process record: the one record through which a wrapper hands a host block to the engine and
// through which every module sees the host's transport. Each engine owns exactly one; engage places
// it at the first 16-byte boundary of the engine's working block, which reserves 1344 bytes for it.
//
// Threads: the wrapper writes it on the host's audio thread right before render (the sample-rate
// fields on the main thread at initialisation and sample-rate changes); render and the modules read
// it on the audio thread. No lock guards it.

#include <cstddef>
#include <cstdint>

class GS_AudioObject;

// One entry of the modulation matrix. The parameter manager owns the entries; the circuits apply
// them around their children through the per-container lists of the process record.
struct GS_ModMatrixEntry {
    std::int32_t source;            // modulation source number
    float amount;
    std::int32_t source2;           // second source number, 0 = none
    float source2Depth;             // depth of the second source in percent
    float* target;                  // value of the target parameter
    float savedValue;               // the target's value before the entry was applied
    float appliedValue;             // the value the entry wrote
    std::int32_t applied;           // 1 while the applied value stands
    float depth;
    float minimum;
    float maximum;
};

struct GS_HostSyncInfo {
    // The modulation area: a section of extraArea per modulation source, holding four values
    // for each 16-sample frame of a run, and the current value of every source number.
    static constexpr std::int32_t kSectionFloats = 16;
    static constexpr std::int32_t kValuesPerFrame = 4;
    static constexpr std::int32_t kModulationValueSlots = 128;

    // Sample rate: written by the wrapper at every sample-rate change.
    float sampleRate;
    float samplePeriod;                  // 1 / sampleRate
    double sampleRateExact;
    double samplePeriodExact;            // seconds per sample
    std::int32_t sampleRateInt;          // sample rate truncated

    // Transport: written by the wrapper per block, advanced per chunk by the render paths.
    double tempo;                        // quarter notes per minute
    double quarterPosition;              // song position in quarters at the start of the chunk
    double hostQuarter;                  // last position the host reported (jump detection)
    double endQuarter;                   // song position at the end of the chunk
    double swingAdvance;                 // advance of the swung position during the chunk
    std::int32_t swingNoteValue;         // index into noteValueTable: the swing grid
    float swingAmount;                   // percent; 0 or less: no swing
    double swingTempo;                   // tempo of the swung time line, never below 1
    double swingPosition;
    float swingGate;                     // 1 in the second half of a swing period; 1 without swing
    std::int32_t swingResync;            // non-zero: the grid counts from swingAnchor
    double swingAnchor;                  // start of the swing grid in quarters
    double swingPhase;                   // linear phase in the swing period; 0.5 without swing
    double swingCurve;                   // swung phase in the swing period; 0.5 without swing
    float quartersPerBar;
    double barStart;                     // down beat of the current bar in quarters
    std::int32_t barReached;             // 1 when the chunk reaches the next bar line
    std::int32_t isPlaying;
    double cycleStart;
    double cycleEnd;
    std::int32_t isCycling;

    // Sub-block bookkeeping of the render paths.
    std::uint64_t subBlocksRendered;     // 16-sample sub-blocks rendered since engage
    std::int32_t subBlocksLeft;          // sub-blocks still to render in this host block
    std::uint8_t firstChunk;             // 1 during the first chunk of a host block
    std::int32_t chunkSubBlocks;         // sub-blocks in the current chunk
    std::int32_t version;                // the description's Version

    // Host channels, null where a channel is absent.
    float* outputs[16];
    float* inputs[16];
    float* sideChains[16];

    // Areas of the engine block, laid out by engage.
    float* circuitBuffers;               // 64 floats per circuit channel
    float* dryBuffers;                   // dry copy of crossfading modules, 64 floats per channel
    float* extraArea;                    // modulation sections, kSectionFloats each
    float modulationValues[kModulationValueSlots];  // current value per modulation source number
    GS_AudioObject** modulesById;
    GS_AudioObject* midiChainHead;
    GS_AudioObject* gateChainHead;
    std::int32_t modulationSectionCount;
    std::int32_t circuitChannelCount;
    std::int32_t moduleIdCount;
    std::int32_t modulationSourceCount;
    std::int32_t* workArray;
    // Sources 1..23 in bits 0..22 of the first word, 24..46 of the second; each word keeps the
    // exponent of 1.0 so that it reads as a float in [1, 2).
    std::uint32_t usageBits[2];
    // The sources counted as used whatever selects them (source flag 0x1): source i (0..22) in
    // bit i of the first word, i - 23 in the second. Written once by the manager's set-up.
    std::uint32_t alwaysUsedBits[2];
    std::int32_t frames;                 // frames in the current host block
    std::int32_t controllerSmoothing;    // MIDI controller smoothing mode, default 2

    // Modulation matrix. The circuits apply it only when matrixEntries is set. For each container
    // index there is a count and a row of matrixRowLength entry numbers to apply before the
    // container's children run, and a count and a row to undo after them.
    std::int32_t matrixRowLength;
    std::int32_t matrixEntryCount;
    GS_ModMatrixEntry* matrixEntries;
    std::int32_t* matrixApplyCounts;     // per container index
    std::int32_t* matrixApplyRows;       // container index × matrixRowLength
    std::int32_t* matrixUndoCounts;
    std::int32_t* matrixUndoRows;

    // Notes per quarter note of each swing grid; a swing period is two such notes.
    static const double noteValueTable[24];

    // [audio thread] Advances the transport over a chunk of n frames (a multiple of 16, at most
    // 64) before the chunk is processed: sub-block counts, end position, bar test and swing.
    void advance(std::int32_t n) noexcept;

    // [audio thread] The position, bar and swing part of advance with a bar threshold chosen by
    // the caller; the sub-block counts are left alone. The multi-bus render path uses it.
    void advancePosition(std::int32_t n, double barThreshold) noexcept;
};

// Engage reserves 1344 bytes for the record in front of the areas behind it.
static_assert(sizeof(GS_HostSyncInfo) <= 1344);
static_assert(sizeof(GS_ModMatrixEntry) == 48);
static_assert(offsetof(GS_HostSyncInfo, tempo) == 32);
static_assert(offsetof(GS_HostSyncInfo, outputs) == 200);
static_assert(offsetof(GS_HostSyncInfo, modulationValues) == 608);
