#pragma once
// What the reverb's fast block process hands its vector kernels: plain records only, with no
// inline function, so that a kernel file compiled for a wider instruction set can include
// this header without giving the linker any code of its own to share with baseline callers.
//
// THREADS: the records are filled and read on the audio thread; the kernel tables are
// constant data.

#include <cstdint>

// A resampler history: the 64 newest samples, each stored twice, so that the 32 newest lie
// together: tap t (written t + 1 writes ago) is data[newest + t].
struct DelayNetHistory {
    alignas(32) float data[128];
    std::int32_t newest;
};

// The adopted model in the form the fast processes run it.
struct DelayNetPlan {
    std::int32_t set;
    std::int32_t linesPerGroup;
    std::int32_t runCount;
    std::int32_t outputCount;
    std::int8_t runGroup[16];
    std::int8_t runInput[16];    // input value i as -1 - i, else a group of the set
    std::uint8_t runMuted[16];
    std::int8_t outputGroup[32];
    float gainL[32];
    float gainR[32];
    std::uint8_t readLine[64];   // the line whose ring each line reads
    std::uint8_t groupBridged[16];  // 1 when a line of the group reads another line's ring
    std::int32_t bridged;        // 1 when any line reads another line's ring
    alignas(32) float lineGain[64];
    float* ring[64];             // each line's own samples
};

// One block of the fast process: what it reads, and what it leaves for the next block.
struct DelayNetBlock {
    // --- read -----------------------------------------------------------------------------
    const DelayNetPlan* plan;
    const float (*decimator)[32];     // tap-major rows of the decimation kernel
    const float (*interpolator)[32];  // tap-major rows of the interpolation kernel
    const float* inL;
    const float* inR;
    float* outL;
    float* outR;
    std::int32_t count;               // host samples
    float ratio;                      // internal samples per host sample
    float dryStep;
    float wetStep;
    std::int32_t flagL;               // 0 when the left input feeds zeros
    std::int32_t flagR;
    float scale[16];                  // the matrix step's scale per running group
    std::int32_t write[64];           // each ring's write position at the block's start
    std::int32_t length[64];          // each ring's read length
    std::int32_t together;            // 1 when every running ring has the same write position
    std::int32_t span;                // the shortest running ring's length - 1: no internal
                                      // sample reads what a later one this close stores
    // --- read and written ---------------------------------------------------------------------
    DelayNetHistory* histories;       // input L, input R, output L, output R
    float phase;
    float dry;
    float wet;
    // --- written ------------------------------------------------------------------------------
    std::int32_t steps;               // internal samples computed: each running ring advanced this far
    std::int32_t outputPresent;
};

// One build of the fast block process. `run` performs the sample loop of a block.
struct DelayNetKernel {
    const char* name;
    void (*run)(DelayNetBlock& block);
};

// The kernels built into the library. The AVX2 one may run only where the processor has
// AVX2 and FMA; it exists on x86-64 builds only.
extern const DelayNetKernel kDelayNetBaselineKernel;
#if defined(__x86_64__)
extern const DelayNetKernel kDelayNetAvx2Kernel;
#endif
