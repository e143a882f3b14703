#pragma once
// The product's reverb module "FDN: FDN", in its pass-through form: the nine parameters and the
// parameter block of the reverb, with a process that leaves the circuit buffers as they are.
// The feedback delay network replaces the process later; the parameters stay.

#include "GlimmersetFrame/GS_AudioObject.h"

// The module's parameter block.
struct GS_DelayNetWorksParameters {
    float Mode;
    float FB;              // feedback, percent
    float Dry;             // dry level, percent
    float Wet;             // wet level, percent
    float Ord;             // button "Rand Delay"
    float Rnd;             // button "Random Model"
    float Matrix;
    float Freq;            // kHz
    char paramString[32];  // the model code
    std::int32_t feedbackMode;
};
static_assert(sizeof(GS_DelayNetWorksParameters) == 68);

class GS_DelayNetWorks : public GS_AudioObject {
public:
    static constexpr std::int32_t kParameterCount = 9;

    // Two channels, bypassable and multichannel. [main thread: engage]
    GS_DelayNetWorks(GS_AudioMan* audioManager, const char* name);

    // No state: the pass-through process keeps none. [main thread: engage]
    std::int32_t getVoiceStateSize() override;
    std::int32_t getParameterBlockSize() override;
    // Record n (0 to 8) of the module's parameter table, null otherwise. [any thread]
    GS_parameter* getParameterInfo(std::int32_t n) override;
    // The model code for parameter 8, the n-th float of the block otherwise; null before the
    // module has its block. [any thread]
    void* getParameterValuePointer(std::int32_t n) override;
};
