#pragma once
// The reverb's network and its block process, independent of the engine.
//
// DelayNetData is the reverb's voice state: 64 delay lines of up to 8191 samples, grouped in
// six alternative matrix sets of which one runs; eight input lines; the routing of the
// adopted model; the two 32-phase by 32-tap windowed-sinc resamplers that carry the host
// signal to the network's own rate (2000 x "Frequency kHz") and back; ramps and the silence
// counter. It is plain data (all zero before prepare), so the engine can hand it over inside
// its own zeroed state block.
//
// Two block processes run the same arithmetic on it:
// - process, the shipped one: the network runs per matrix set without virtual calls, the
//   resamplers use tap-major kernel tables and mirrored histories and sum in vector lanes,
//   and the line gains are recomputed only when feedback, mode or model change. The network
//   does the elements' arithmetic in their order; only the resamplers' sums are reordered,
//   which moves the output by rounding alone (more than 120 dB below the signal).
// - processReference, the plain one: every line and group through the iDelayElement
//   interface, every tap through readTap, everything in the order written down for the
//   elements. It is the yardstick for the shipped process in tests and benchmarks.
// One DelayNetData runs one of them; they keep their resampler histories apart.
//
// THREADS: prepare and release on the main thread; adoptModel at a block boundary (the
// audio thread, or the main thread before any block runs); process, processReference and
// setFeedback on the audio thread. Nothing on the audio thread allocates or locks.

#include "ObjectLibrary/GS_DelayNetModel.h"
#include "ObjectLibrary/GS_SampleDelay.h"

#include <cstdint>
#include <type_traits>

// Resampler history of the shipped process: the 64 newest samples, each stored twice, so
// that the 32 newest lie together: tap t (written t + 1 writes ago) is data[newest + t].
struct DelayNetHistory {
    alignas(16) float data[128];
    std::int32_t newest;
};

// The adopted model in the form the shipped process runs it.
struct DelayNetPlan {
    std::int32_t runCount;
    std::int32_t outputCount;
    std::int8_t runGroup[16];
    std::int8_t runInput[16];    // input value i as -1 - i, else a group of the set
    std::uint8_t runMuted[16];
    std::int8_t outputGroup[32];
    float gainL[32];
    float gainR[32];
    std::uint8_t readLine[64];   // the line whose ring each line reads
    std::int32_t bridged;        // 1 when any line reads another line's ring
    float lineGain[64];
    float* ring[64];             // each line's own samples
};

struct DelayNetData {
    static constexpr std::int32_t kKernelSize = 1056;  // 32 phases x 32 taps, 32 zeros behind
    static constexpr std::int32_t kKernelRows = 34;    // phases 0..33 of the tap-major tables
    static constexpr std::int32_t kLineRing = 8192;
    static constexpr std::int32_t kInputRing = 256;
    static constexpr std::int32_t kHistoryRing = 64;
    // More internal samples than this per host sample are not computed: the internal rate
    // then falls below 2000 x "Frequency kHz".
    static constexpr float kMaxRatio = 4.0f;
    // The decimator passes at most this much of the host signal (Hz).
    static constexpr float kDecimatorCutoff = 17000.0f;

    // --- the network (built by setupFDN, released by release) ------------------------------
    fdnMatrixHouseHolder<4>* root;      // all 64 lines in one tree, to clear them in one call
    fdnMatrixHouseHolder<4>* branches[4];
    fixedDelay* in[8];                  // in0..in5 carry L, R, -L, -R, L + R, L - R
    iDelayMatrix* sets[DelayNetModel::kSetCount][16];  // HHD, HWD, GZD, HH6, HH8, HW8
    iDelayElement* inputElement[32];
    iDelayMatrix* runGroup[32];
    iDelayElement* outputElement[32];
    float gainL[32];
    float gainR[32];
    float outputPan[32];
    float outputLevel[32];
    std::int32_t runCount;
    std::int32_t outputCount;
    fixedDelay* lines[64];
    std::int32_t set;                   // of the adopted model
    std::int32_t groupCount;
    std::int32_t linesPerGroup;
    std::int32_t feedbackMode;

    // --- resamplers and run-time state ------------------------------------------------------
    float phase;                        // in [0, 1) between blocks
    std::int32_t resetPending;
    fixedDelay* histories[4];           // input L, input R (host rate), output L, output R
    alignas(16) float kernelA[kKernelSize];  // decimator, entry = phase + 32 x tap
    alignas(16) float kernelB[kKernelSize];  // interpolator
    float cachedRatio;
    std::int32_t silenceCounter;        // silent blocks in a row
    float currentDry;
    float currentWet;
    float cachedRate;                   // host rate kernelA was computed for

    // --- the shipped process's own forms ----------------------------------------------------
    alignas(16) float kernelATaps[kKernelRows][32];  // kernelATaps[p][t] = kernelA[p + 32t]
    alignas(16) float kernelBTaps[kKernelRows][32];
    DelayNetHistory fastHistories[4];
    DelayNetPlan plan;
    std::int32_t gainsValid;            // lineGain matches the two values below
    std::int32_t gainsMode;
    float gainsAmount;
};
static_assert(std::is_trivially_default_constructible_v<DelayNetData>);
static_assert(std::is_trivially_destructible_v<DelayNetData>);

// The values the block process reads from the parameter block and the process record.
struct DelayNetControls {
    float feedback = 50.0f;   // FB, 0..100
    float dry = 100.0f;       // percent
    float wet = 30.0f;        // percent
    float frequency = 20.0f;  // "Frequency kHz": internal rate 2000 x this
    float hostRate = 48000.0f;
};

// One block of stereo audio; input and output may be the same buffers.
struct DelayNetBuffers {
    const float* inL;
    const float* inR;
    float* outL;
    float* outR;
    std::int32_t count;  // samples
};

namespace DelayNet {

// Builds the network into zeroed `data`: 64 lines over 8192-sample rings with the triangular
// lengths, the six matrix sets, the clearing tree, the input lines, then adopts the set-up
// model (HW8, Wide, no bridges). [main thread]
void setupFDN(DelayNetData& data);
// Everything the module's prepare does to the network: a pending reset, setupFDN, the four
// resampler histories and the interpolation kernel. [main thread]
void prepare(DelayNetData& data);
// Frees every network object and zeroes `data`. [main thread]
void release(DelayNetData& data);

// Makes `model` the running network: set, routing, pans, muted groups, bridges and lengths.
// The lines keep their contents. [audio thread at a block boundary, or before any block]
void adoptModel(DelayNetData& data, const DelayNetModel& model) noexcept;

// Line gains for the feedback amount (0.25..1): 1 at amount 1, else the gain that decays by
// 60 dB in amount^2 x 3990000 + 10000 internal samples, over the mean length of all lines
// (mode 0), each line's own length (mode 1) or each running group's mean length (mode 2).
// [audio thread]
void setFeedback(DelayNetData& data, std::int32_t mode, float amount) noexcept;

// The interpolation kernel (cut-off at the internal Nyquist frequency) into kernelB.
// [main thread]
void computeInterpolationKernel(DelayNetData& data) noexcept;
// The decimation kernel for `ratio` and `hostRate` into kernelA (cut-off 17 kHz, or
// 0.45 x hostRate below 37.8 kHz, with the level kept). [audio thread]
void computeDecimationKernel(DelayNetData& data, float ratio, float hostRate) noexcept;

// The shipped block process. [audio thread]
void process(DelayNetData& data, const DelayNetControls& controls, const DelayNetBuffers& buffers) noexcept;
// The plain block process through the element interfaces. [audio thread]
void processReference(DelayNetData& data, const DelayNetControls& controls,
                      const DelayNetBuffers& buffers) noexcept;

}  // namespace DelayNet
