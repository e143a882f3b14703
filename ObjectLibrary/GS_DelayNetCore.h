#pragma once
// The reverb's network and its block process, independent of the engine.
//
// DelayNetData is the reverb's voice state: 64 delay lines of up to 8191 samples, grouped in
// six alternative matrix sets of which one runs; eight input lines; the routing of the
// adopted model; the two 32-phase by 32-tap windowed-sinc resamplers that carry the host
// signal to the network's own rate (2000 x "Frequency kHz") and back; ramps and the silence
// counter. The network's objects (lines, groups, the clearing tree, histories) are owned by
// the record's unique pointers; the rest is plain data pointing into them, all zero in a
// value-initialised record (DelayNetData()) and again after release.
//
// Three block processes run the same arithmetic on it:
// - process, the shipped one. Layout: every ring keeps its own write position (read at block
//   start into DelayNetBlock::write, stored back at its end); a step counter t counts the
//   block's internal samples: a ring stores at write + t and reads at write + t + 1 - length.
//   While every running ring is longer than a span (at most 64 internal samples, as a rule
//   one host block of 64), no internal sample of the span reads what another one of it
//   stores, and the block runs a span at a time in three passes: the decimator for all the
//   span's internal samples into rows of the six inputs; the network one running group at a
//   time over the whole span, from each ring's reads gathered into a row of 64 + 8 floats
//   (one copy per ring and span; a read of a ring whose group already ran in that internal
//   sample is the next float of its row, a bridged line reads its source's row), its new
//   samples computed eight internal samples to a vector and stored in one run per ring, the
//   heard groups' means summed into the stereo rows; then the interpolator for the span's host
//   samples. While a span computes, the places its successor reads and stores are fetched
//   (the rings, 2 MiB, are far larger than the caches and each place is visited once per
//   pass). A network with a shorter running ring runs step by step (one internal sample, each
//   ring read once right after its store into a 64-float cache shared by the output means,
//   the group-fed inputs and the next step). The plan (DelayNetPlan) holds the adopted model
//   as small indices, the line gains are recomputed only when feedback, mode or model change,
//   and the resamplers use tap-major kernel tables and mirrored histories (DelayNetHistory).
//   Every value is computed by the same operations in the same order as the ringwise process
//   (a vector lane holds one internal sample), so the two give the same bits.
//   Kernel selection: the block loop lives in GS_DelayNetKernelBody.h, compiled twice: for the
//   baseline processor (eight lanes as two vectors of four) and, in a file of its own built
//   with -mavx2 -mfma -ffp-contract=off, for AVX2 (one register of eight). prepare picks AVX2
//   when __builtin_cpu_supports answers yes for both avx2 and fma; the kernel file exports
//   nothing but its table, so no function built for AVX2 is ever linked for other callers.
//   Cost per host sample at 48 kHz, 64-sample blocks, noise (bench/DelayNetBench.cpp, thread
//   time on a shared x86-64 machine with AVX2): about 0.15 to 0.16 us for every model code;
//   the set-up HW8 network 0.38 of the ringwise process (0.48 with the baseline kernel); HH8,
//   HHD, HWD, GZD, HH6 and HW8's other routings 0.34 to 0.38; bridged codes 0.31 to 0.38.
// - processRingwise, the one shipped before: every read taken from its ring where it is
//   used, each ring's positions advanced one by one. Kept unchanged as the bit-for-bit
//   yardstick of process in tests and benchmarks.
// - processReference, the plain one: every line and group through the iDelayElement
//   interface, every tap through readTap, everything in the order written down for the
//   elements. Only the resamplers' sums differ from the other two (vector lanes), which
//   moves the output by rounding alone (more than 120 dB below the signal).
// One DelayNetData runs one of them; the plain process keeps its resampler histories apart.
//
// The decimation kernel depends on the host rate and on "Frequency kHz". It is computed off
// the audio thread: at prepare, and for a later change by the model builder's hand-over
// (DelayNetDecimator); a block whose controls say followDecimator runs on at the adopted
// kernel's ratio until the new one arrives. Without that flag a block computes a missing
// kernel itself.
//
// A reset zeroes the 64 lines' rings (2 MiB). Rings known to be zero already (new ones, or
// spare rings exchanged for the old ones at the block boundary) are not zeroed again: the
// reset then only moves their write positions, so the first block after a reset costs little
// more than any other.
//
// THREADS: prepare and release on the main thread; adoptModel and adoptDecimator at a block
// boundary (the audio thread, or the main thread before any block runs); buildDecimator on
// any thread; process, processRingwise, processReference and setFeedback on the audio
// thread. Nothing on the audio thread allocates or locks.

#include "ObjectLibrary/GS_DelayNetKernel.h"
#include "ObjectLibrary/GS_DelayNetModel.h"
#include "ObjectLibrary/GS_SampleDelay.h"

#include <cstdint>
#include <memory>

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

    // --- the network (built by setupFDN, freed by release or with the record) ---------------
    // These own their objects; the rest of the record is plain data that points into them.
    std::unique_ptr<fdnMatrixHouseHolder<4>> root;  // all 64 lines in one tree, to clear them in one call
    std::unique_ptr<fdnMatrixHouseHolder<4>> branches[4];
    std::unique_ptr<fixedDelay> in[8];  // in0..in5 carry L, R, -L, -R, L + R, L - R
    std::unique_ptr<iDelayMatrix> sets[DelayNetModel::kSetCount][16];  // HHD, HWD, GZD, HH6, HH8, HW8
    iDelayElement* inputElement[32];
    iDelayMatrix* runGroup[32];
    iDelayElement* outputElement[32];
    float gainL[32];
    float gainR[32];
    float outputPan[32];
    float outputLevel[32];
    std::int32_t runCount;
    std::int32_t outputCount;
    std::unique_ptr<fixedDelay> lines[64];
    // A second ring per line, kept all zero by whoever holds it in reserve (the module's
    // worker): a reset then exchanges ring memory at the block boundary instead of zeroing
    // 2 MiB on the audio thread. Empty unless addSpareRings ran.
    std::unique_ptr<sampleDelay> spareRings[64];
    std::int32_t ringsClean;            // 1 while every line's ring is all zero: a reset only
                                        // moves the write positions
    std::int32_t set;                   // of the adopted model
    std::int32_t groupCount;
    std::int32_t linesPerGroup;
    std::int32_t feedbackMode;

    // --- resamplers and run-time state ------------------------------------------------------
    float phase;                        // in [0, 1) between blocks
    std::int32_t resetPending;
    std::unique_ptr<fixedDelay> histories[4];  // input L, input R (host rate), output L, output R
    alignas(16) float kernelA[kKernelSize];  // decimator, entry = phase + 32 x tap
    alignas(16) float kernelB[kKernelSize];  // interpolator
    float cachedRatio;
    std::int32_t silenceCounter;        // silent blocks in a row
    float currentDry;
    float currentWet;
    float cachedRate;                   // host rate kernelA was computed for

    // --- the fast and the ringwise process's own forms ------------------------------------
    alignas(32) float kernelATaps[kKernelRows][32];  // kernelATaps[p][t] = kernelA[p + 32t]
    alignas(32) float kernelBTaps[kKernelRows][32];
    DelayNetHistory fastHistories[4];
    DelayNetPlan plan;
    std::uint8_t lineRuns[64];          // 1 for a line of a running group: its ring advances
    std::int32_t runsOnce;              // 0 when a group runs twice per sample (ringwise only)
    const DelayNetKernel* kernel;       // the fast process's kernel; null: the baseline one
    std::int32_t gainsValid;            // lineGain matches the two values below
    std::int32_t gainsMode;
    float gainsAmount;
};

// The values the block process reads from the parameter block and the process record.
struct DelayNetControls {
    float feedback = 50.0f;   // FB, 0..100
    float dry = 100.0f;       // percent
    float wet = 30.0f;        // percent
    float frequency = 20.0f;  // "Frequency kHz": internal rate 2000 x this
    float hostRate = 48000.0f;
    // The decimation kernel arrives by hand-over: never compute one in the block.
    bool followDecimator = false;
};

// A decimation kernel built off the audio thread, for one ratio and host rate.
struct DelayNetDecimator {
    float ratio = 0.0f;
    float hostRate = 0.0f;
    alignas(32) float kernel[DelayNetData::kKernelSize];
    alignas(32) float taps[DelayNetData::kKernelRows][32];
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
// resampler histories, the interpolation kernel and the fast kernel. The new rings are zero,
// so the pending reset does not zero them again. [main thread]
void prepare(DelayNetData& data);
// A zeroed spare ring for every line. [main thread, after prepare]
void addSpareRings(DelayNetData& data);
// Makes the spare rings the lines' rings and the lines' rings the spares (which then hold the
// old samples until clearSpareRings); false without spare rings. [block boundary]
bool exchangeSpareRings(DelayNetData& data) noexcept;
// Zeroes the spare rings. [the thread that holds them in reserve]
void clearSpareRings(DelayNetData& data) noexcept;
// Frees every network object and zeroes the rest of `data`. [main thread]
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
// 0.45 x hostRate below 37.8 kHz, with the level kept). [main thread, or the audio thread
// of a block that does not follow the hand-over]
void computeDecimationKernel(DelayNetData& data, float ratio, float hostRate) noexcept;

// The internal samples per host sample the controls ask for (at most kMaxRatio); false when
// the host rate or the frequency makes none. [any thread]
bool internalRatio(const DelayNetControls& controls, float& ratio) noexcept;
// The decimation kernel for `ratio` and `hostRate` into `decimator`. [any thread]
void buildDecimator(DelayNetDecimator& decimator, float ratio, float hostRate) noexcept;
// Makes `decimator` the block process's decimation kernel. [block boundary]
void adoptDecimator(DelayNetData& data, const DelayNetDecimator& decimator) noexcept;
// True when the adopted decimation kernel was made for `ratio` and `hostRate`. [audio thread]
bool decimatorFits(const DelayNetData& data, float ratio, float hostRate) noexcept;

// The fast kernel named `name` ("baseline", "avx2"), or null when this build or this
// processor has none of that name. [any thread]
const DelayNetKernel* findKernel(const char* name) noexcept;
// The fastest kernel this processor runs. [any thread]
const DelayNetKernel& bestKernel() noexcept;

// The shipped block process. [audio thread]
void process(DelayNetData& data, const DelayNetControls& controls, const DelayNetBuffers& buffers) noexcept;
// The block process as it was shipped before the shared reads: the yardstick. [audio thread]
void processRingwise(DelayNetData& data, const DelayNetControls& controls,
                     const DelayNetBuffers& buffers) noexcept;
// The plain block process through the element interfaces. [audio thread]
void processReference(DelayNetData& data, const DelayNetControls& controls,
                      const DelayNetBuffers& buffers) noexcept;

}  // namespace DelayNet
